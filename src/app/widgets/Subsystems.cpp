#include "app/widgets/Subsystems.h"

#include "converter/ConverterLauncher.h"
#include "core/TestHooks.h"
#include "manage/widgets/FindWindow.h"
#include "manage/widgets/ManageNotes.h"
#include "notes/RescueFile.h"
#include "notes/widgets/AttachNote.h"
#include "notes/widgets/MainProperties.h"
#include "notes/widgets/NoteWindow.h"
#include "platform/Dialogs.h"
#include "platform/TerminationWatcher.h"
#include "platform/WindowRegistry.h"
#include "platform/settings/SettingsStore.h"
#include "sync/ExitStep.h"
#include "sync/FtpSynchronize.h"
#include "sync/NotesFileCheck.h"
#include "sync/widgets/SyncProgress.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace pinwell::app {

namespace {
// Shows the note once it is open: now, or after its password was given.
// False when it will not open.
bool showWhenOpen(NoteWindow* note)
{
    const auto show = [note] {
        note->show();
        say(QStringLiteral("note shown ") + note->noteKey());
    };
    switch (note->open()) {
    case NoteWindow::Opening::Opened:
        show();
        return true;
    case NoteWindow::Opening::Asking:
        QObject::connect(note, &NoteWindow::opened, note, show);
        say(QStringLiteral("password asked ") + note->noteKey());
        return true;
    case NoteWindow::Opening::Refused:
        break;
    }
    delete note;
    return false;
}

void runNoteWindow(const QString& argument)
{
    // The command line was checked at start: a bad key never gets here.
    const auto parsed = NoteArgument::parse(argument);
    if (!parsed)
        return;
    auto* note = new NoteWindow(NoteMode::Normal, *parsed, noteServices());
    QEventLoop loop;
    // A refused password closes the window unseen, which ends the run too.
    QObject::connect(note, &NoteWindow::closed, &loop, &QEventLoop::quit);
    if (!showWhenOpen(note))
        return;
    // The session may end while the note is open: close it, which saves it
    // or leaves its text in a rescue file; the process then ends.
    platform::TerminationWatcher termination;
    QObject::connect(&termination, &platform::TerminationWatcher::terminationRequested, note,
                     &NoteWindow::closeForSessionEnd);
    loop.exec();
}

control::BackgroundJob notesFileCheck(const QString& dataDirectory,
                                      std::function<void(int rc, bool told)> checked)
{
    auto checker = std::make_unique<sync::NotesFileChecker>(dataDirectory);
    sync::NotesFileChecker* job = checker.get();
    if (checked)
        QObject::connect(job, &sync::NotesFileChecker::checked, job,
                         [checked](const sync::NotesFileHealth& health, bool told) {
                             checked(health.rc, told);
                         });
    control::BackgroundJob out;
    out.object = std::move(checker);
    out.start = [job] { job->start(); };
    out.cancel = [job] { job->cancel(); };
    return out;
}
// One synchronisation run with the program's windows; an older layout
// downloaded is converted by the jotboxcvt beside this program.
void ftpSynchronize(int mode)
{
    sync::FtpSynchronize(
        mode, sync::windowedSyncServices([](const QString& directory, QString& report) {
            return launchConverter(QCoreApplication::applicationDirPath(), directory, &report);
        }));
}
} // namespace

notes::NoteServices noteServices()
{
    notes::NoteServices s;
    s.openNote = [](NoteMode mode, const NoteArgument& argument) {
        showWhenOpen(new NoteWindow(mode, argument, noteServices()));
    };
    s.properties = [](notes::NoteDocument& note, QWidget* parent) {
        notes::MainProperties(note, parent);
    };
    s.attach = [](notes::NoteDocument& note, QWidget* parent) { notes::AttachNote(note, parent); };
    // No other subsystem that takes a note over (time slips, print, e-mail,
    // send) is part of the program yet.
    return s;
}

manage::ManageServices manageServices()
{
    manage::ManageServices s;
    s.openNote = noteServices().openNote;
    // Printing is not part of the program yet: Print shows greyed.
    return s;
}

control::ControlServices controlServices()
{
    control::ControlServices s;
    // A protected note asks for its password without waiting for it: the
    // control window's timer, events and hot keys go on meanwhile.
    s.openNoteWindow = noteServices().openNote;
    s.runNoteWindow = runNoteWindow;
    s.moveNoteWindow = [](int windowId, int x, int y) {
        if (auto* note =
                qobject_cast<NoteWindow*>(platform::WindowRegistry::instance().find(windowId)))
            note->setTilePosition(x, y);
    };
    s.reportRescueFiles = [](const QString& dataDirectory, platform::SettingsStore& settings) {
        notes::reportRescueFiles(dataDirectory, settings, platform::Dialogs::instance());
    };
    s.manageNotes = [] { manage::ManageNotes::start(manageServices()); };
    s.findNotes = [] { return manage::runFindWindow(platform::SettingsStore::user()); };
    s.exitStep = [](int first, int second) { ApplicationExitStep(first, second, ftpSynchronize); };
    s.notesFileCheck = notesFileCheck;
    s.ftpSynchronize = ftpSynchronize;
    s.runConverter = [](const QString& programDirectory, const QString& dataDirectory,
                        QString& report) {
        return launchConverter(programDirectory, dataDirectory, &report);
    };
    return s;
}

} // namespace pinwell::app
