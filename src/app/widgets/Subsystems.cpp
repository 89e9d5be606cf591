/*
 * Builds the function bundles that let the note, manage, options and control parts of the program
 * call one another without including each other's windows. noteServices() is the base: its
 * openNote is reused by manageServices() and controlServices(), and by the clipboard log and the
 * network listener, so every note opened from anywhere goes through showWhenOpen. runNoteWindow is
 * the one path that blocks: it runs a single note in its own event loop until that note closes.
 * Most settings are read from the ProgramState singleton at the moment a service runs.
 */
#include "app/widgets/Subsystems.h"

#include "cliplog/ClipboardState.h"
#include "cliplog/widgets/ClipboardViewer.h"
#include "converter/ConverterLauncher.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/TestHooks.h"
#include "core/widgets/HelpOpener.h"
#include "mail/widgets/GetEmailAddress.h"
#include "mail/widgets/SendNoteByMail.h"
#include "manage/widgets/FindWindow.h"
#include "manage/widgets/ManageNotes.h"
#include "net/ListeningSocket.h"
#include "net/NoteMessage.h"
#include "net/widgets/ConnectionBrowse.h"
#include "net/widgets/SendTo.h"
#include "notes/NoteDocument.h"
#include "notes/RescueFile.h"
#include "notes/widgets/AttachNote.h"
#include "notes/widgets/MainProperties.h"
#include "notes/widgets/NoteWindow.h"
#include "notes/widgets/PrintNote.h"
#include "options/DataFiles.h"
#include "options/widgets/AboutScreen.h"
#include "options/widgets/HotKeyTrial.h"
#include "options/widgets/UserOptions.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/TerminationWatcher.h"
#include "platform/WindowRegistry.h"
#include "platform/settings/SettingsStore.h"
#include "sync/ExitStep.h"
#include "sync/FtpSynchronize.h"
#include "sync/NotesFileCheck.h"
#include "sync/WebPages.h"
#include "sync/widgets/SyncProgress.h"
#include "timeslips/widgets/MainTimeSlip.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>

namespace pinwell::app {

namespace {
// Shows the note once it is open: now, or after its password was given.
// False when it will not open.
bool showWhenOpen(NoteWindow* note)
{
    // The lambda captures only the window pointer, so the same code serves both an immediate show
    // and one deferred until the opened signal fires after a password.
    const auto show = [note] {
        note->show();
        say(QStringLiteral("note shown ") + note->noteKey());
    };
    switch (note->open()) {
    case NoteWindow::Opening::Opened:
        show();
        return true;
    case NoteWindow::Opening::Asking:
        // The note itself is the connection's context object, so the pending show goes away if the
        // window is destroyed before its password is given.
        QObject::connect(note, &NoteWindow::opened, note, show);
        say(QStringLiteral("password asked ") + note->noteKey());
        return true;
    case NoteWindow::Opening::Refused:
        break;
    }
    // Refused is the only case that reaches here; the window is deleted, so callers must not touch
    // the pointer once this returns false.
    delete note;
    return false;
}

void runNoteWindow(const QString& argument)
{
    // The command line was checked at start: a bad key never gets here.
    const auto parsed = NoteArgument::parse(argument);
    // An argument that does not parse is dropped silently and no window is made.
    if (!parsed)
        return;
    auto* note = new NoteWindow(NoteMode::Normal, *parsed, noteServices());
    // The loop is local, so this call does not return until the note's closed signal quits it.
    QEventLoop loop;
    // A refused password closes the window unseen, which ends the run too.
    QObject::connect(note, &NoteWindow::closed, &loop, &QEventLoop::quit);
    // On refusal the window is already gone and no loop is run.
    if (!showWhenOpen(note))
        return;
    // The session may end while the note is open: close it, which saves it
    // or leaves its text in a rescue file; the process then ends.
    platform::TerminationWatcher termination;
    // The note is the receiver, so the watcher's signal is ignored once the window no longer
    // exists.
    QObject::connect(&termination, &platform::TerminationWatcher::terminationRequested, note,
                     &NoteWindow::closeForSessionEnd);
    loop.exec();
}

control::BackgroundJob notesFileCheck(const QString& dataDirectory,
                                      std::function<void(int rc, bool told)> checked)
{
    // The BackgroundJob owns the checker through `object`; the raw pointer in the start and cancel
    // lambdas stays valid only while that object is kept alive.
    auto checker = std::make_unique<sync::NotesFileChecker>(dataDirectory);
    sync::NotesFileChecker* job = checker.get();
    // With no callback nothing is connected; otherwise the health report is reduced to its result
    // code before it is handed on.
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
void startListener()
{
    ProgramState& state = ProgramState::instance();
    // A non-zero ListenerThread makes this a no-op, so a second call does not start another
    // listener.
    if (state.ListenerThread != 0)
        return;
    net::ListenerSettings settings;
    settings.dataDirectory = state.DataDirectory;
    settings.port = net::portOrDefault(state.NetworkPort);
    settings.password = state.NetworkPassword;
    // These two settings count as on only when they equal exactly 1; any other stored value leaves
    // them off.
    settings.openReceived = state.NetworkHide == 1;
    settings.appendSender = state.NetworkSenderName == 1;
    settings.entryPer = state.EntryPer;
    settings.inboxSubject = Translate(250);
    // Notes that arrive over the network open in Received mode through the same path as every
    // other note.
    net::ListeningSocket::start(settings, [](const NoteArgument& argument) {
        noteServices().openNote(NoteMode::Received, argument);
    });
}

// One synchronisation run with the program's windows; an older layout
// downloaded is converted by the jotboxcvt beside this program.
void ftpSynchronize(int mode)
{
    // A downloaded file with an older layout is handed to the converter in this program's own
    // folder, and its report is filled in for the sync code.
    sync::SyncServices services =
        sync::windowedSyncServices([](const QString& directory, QString& report) {
            return launchConverter(QCoreApplication::applicationDirPath(), directory, &report);
        });
    // The user's notes as web pages, when publishing is on.
    services.buildWebPages = sync::settingsWebPages(
        QDir(ProgramState::instance().StartDirectory).filePath(QStringLiteral("web")));
    sync::FtpSynchronize(mode, services);
}

options::OptionsServices optionsServices()
{
    // Address book and synchronisation are taken from a fresh control bundle, so the options
    // window triggers the same actions as the control window.
    options::OptionsServices s;
    s.addressBook = controlServices().addressBook;
    s.ftpSynchronize = controlServices().ftpSynchronize;
    // After the filters are edited, the recorder's patterns are rebuilt from the current
    // ProgramState filters.
    s.clipboardSettingsChanged = [] {
        cliplog::ClipboardState::instance().patterns =
            cliplog::buildClipboardPatterns(ProgramState::instance().ClipboardFilters);
    };
    s.hotKeyTaken = options::hotKeyHeldElsewhere;
    s.help = [] { openHelp(QStringLiteral("UserOptions")); };
    s.convertNotesFile = [](const QString& directory, QString& report) {
        return launchConverter(QCoreApplication::applicationDirPath(), directory, &report);
    };
    return s;
}

} // namespace

notes::NoteServices noteServices()
{
    notes::NoteServices s;
    // Each opened window receives its own fresh bundle; whether the note opened is not reported
    // back to the caller.
    s.openNote = [](NoteMode mode, const NoteArgument& argument) {
        showWhenOpen(new NoteWindow(mode, argument, noteServices()));
    };
    s.properties = [](notes::NoteDocument& note, QWidget* parent) {
        notes::MainProperties(note, parent);
    };
    s.attach = [](notes::NoteDocument& note, QWidget* parent) { notes::AttachNote(note, parent); };
    s.print = [](notes::NoteDocument& note, QWidget* parent) { notes::PrintNote(note, parent); };
    s.sendTo = [](notes::NoteDocument& note, QWidget* parent, int entry) {
        // The text as the window shows it, all tabs.
        Sticky copy = note.record();
        copy.NOTETEXT = note.composed(true);
        net::sendNoteTo(copy, entry, parent);
    };
    s.timeSlips = [](notes::NoteDocument& note, QWidget* parent) {
        // The time slips are looked up in the folder that holds this note's file, not in the
        // program's data folder.
        timeslips::MainTimeSlip(note.record(), QFileInfo(note.filePath()).absolutePath(), parent);
    };
    s.newTimeSlip = [](notes::NoteDocument& note, QWidget* parent) {
        timeslips::NewTimeSlipForNote(note.record(), QFileInfo(note.filePath()).absolutePath(),
                                      parent);
    };
    s.email = [](notes::NoteDocument& note, QWidget* parent) {
        Sticky& rec = note.record();
        // A note without an address asks for one and keeps it.
        if (rec.EMAIL.trimmed().isEmpty()) {
            const QString address = mail::GetEmailAddress(parent);
            if (address.isEmpty())
                return;
            rec.EMAIL = address;
        }
        const auto& tabs = note.tabs();
        const int current = note.currentTab();
        // Tabs are counted from 1: with three tabs and current 2 the body is tabs[1]; a current of
        // 0 or above the tab count sends an empty body.
        const QString body = current >= 1 && current <= int(tabs.size())
                                 ? tabs[size_t(current - 1)].text
                                 : QString();
        mail::SendNoteByMail(rec.EMAIL, rec.SUBJECT, body);
    };
    return s;
}

manage::ManageServices manageServices()
{
    manage::ManageServices s;
    // Managed notes open through the same path as every other note.
    s.openNote = noteServices().openNote;
    s.print = [](const Sticky& record, QWidget* parent) {
        notes::PrintRecord(record, ProgramState::instance().DataDirectory, parent);
    };
    return s;
}

control::ControlServices controlServices()
{
    control::ControlServices s;
    // A protected note asks for its password without waiting for it: the
    // control window's timer, events and hot keys go on meanwhile.
    s.openNoteWindow = noteServices().openNote;
    s.runNoteWindow = runNoteWindow;
    // An id that finds no window, or a window that is not a note, is ignored.
    s.moveNoteWindow = [](int windowId, int x, int y) {
        if (auto* note =
                qobject_cast<NoteWindow*>(platform::WindowRegistry::instance().find(windowId)))
            note->setTilePosition(x, y);
    };
    s.reportRescueFiles = [](const QString& dataDirectory, platform::SettingsStore& settings) {
        notes::reportRescueFiles(dataDirectory, settings, platform::Dialogs::instance());
    };
    s.manageNotes = [] { manage::ManageNotes::start(manageServices()); };
    // The find window reads and writes the user's own settings store.
    s.findNotes = [] { return manage::runFindWindow(platform::SettingsStore::user()); };
    s.clipboardRecorder = cliplog::clipboardRecorder();
    s.clipboardLog = [](bool) { cliplog::ClipboardViewer::start(noteServices().openNote); };
    // The exit step is given the windowed synchronisation so that it can sync as the program
    // closes.
    s.exitStep = [](int first, int second) { ApplicationExitStep(first, second, ftpSynchronize); };
    s.notesFileCheck = notesFileCheck;
    s.ftpSynchronize = ftpSynchronize;
    s.startListener = startListener;
    s.addressBook = net::runConnectionBrowse;
    s.options = [] {
        options::runUserOptions(platform::SettingsStore::user(), optionsServices(),
                                QApplication::activeWindow());
    };
    s.restoreRollBackCopy = [](const std::function<void(int)>& upload) {
        options::runPutBack(upload);
    };
    s.about = [] { options::runAboutScreen(platform::SettingsStore::user()); };
    s.runConverter = [](const QString& programDirectory, const QString& dataDirectory,
                        QString& report) {
        return launchConverter(programDirectory, dataDirectory, &report);
    };
    return s;
}

} // namespace pinwell::app
