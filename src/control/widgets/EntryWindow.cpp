#include "control/widgets/EntryWindow.h"

#include "converter/ConverterLauncher.h"
#include "core/ProgramState.h"
#include "core/widgets/FirstRunWindow.h"
#include "notes/widgets/NoteWindow.h"
#include "platform/Dialogs.h"
#include "platform/TerminationWatcher.h"
#include "platform/WindowRegistry.h"
#include "platform/settings/SettingsStore.h"
#include "sync/ExitStep.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QSessionManager>
#include <QThread>
#include <QTimerEvent>

#include <cstdio>

namespace pinwell {

namespace {
constexpr int TickMs = 50;

bool testHooks()
{
    return qgetenv("PINWELL_TEST_HOOKS") == "1";
}
} // namespace

EntryWindow::EntryWindow(platform::SettingsStore& settings, StartEnvironment env, QWidget* parent)
    : QWidget(parent), m_settings(settings),
      m_start(*this, settings, ProgramState::instance(), std::move(env))
{
    setObjectName(QStringLiteral("EntryWindow"));
    setWindowTitle(QStringLiteral("Pinwell"));
    // Never seen: no size, no task-bar entry.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    resize(0, 0);
}

EntryWindow::~EntryWindow()
{
    if (m_windowId)
        platform::WindowRegistry::instance().remove(m_windowId);
}

bool EntryWindow::start()
{
    ProgramState::instance().ShuttingDown = 0;
    if (!m_start.run())
        return false;
    setUp();
    return true;
}

void EntryWindow::setUp()
{
    ProgramState& state = ProgramState::instance();
    m_sticky = std::make_unique<StickyTable>(state.DataDirectory);
    m_sticky2 = std::make_unique<Sticky2Table>(state.DataDirectory);
    const int stickyRc = m_sticky->open();
    const int subjectsRc = m_sticky2->open();
    if (stickyRc != 0 || subjectsRc != 0)
        platform::Dialogs::instance().generalError(
            QStringLiteral("The notes file could not be opened.\r\rFile: ") + m_sticky->filePath(),
            store::storeErrorText(stickyRc != 0 ? stickyRc : subjectsRc),
            QStringLiteral("Error Occurred"));
    m_opened = true;

    m_windowId = platform::WindowRegistry::instance().add(this);
    state.ControlThread = m_windowId;

    // A first subject, so that a new user's notes have somewhere to be filed.
    qint64 subjects = 0;
    if (m_sticky2->count(subjects) == 0 && subjects == 0) {
        m_sticky2->clear();
        m_sticky2->rec.ENTRYPER = state.EntryPer;
        m_sticky2->rec.SUBJECT = QStringLiteral("(No ") + Translate(108) + QStringLiteral(")");
        m_sticky2->add();
    }

    m_termination = std::make_unique<platform::TerminationWatcher>();
    connect(m_termination.get(), &platform::TerminationWatcher::terminationRequested, this,
            [this](int) {
                logOffRoute();
                closingSteps();
            });
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager&) { logOffRoute(); });
    }

    m_timer.start(TickMs, this);
    if (testHooks()) {
        std::fprintf(stderr, "jotbox: running\n");
        std::fflush(stderr);
    }
}

void EntryWindow::exitApplication()
{
    m_mode = CloseNotes;
}

void EntryWindow::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timer.timerId())
        tick();
    else
        QWidget::timerEvent(event);
}

void EntryWindow::tick()
{
    switch (m_mode) {
    case CloseNotes:
        CloseAllNotes();
        m_mode = CloseControl;
        break;
    case CloseControl:
        m_mode = Idle;
        platform::WindowRegistry::instance().post(m_windowId, platform::Event::CloseDown);
        break;
    default:
        break;
    }
}

void EntryWindow::CloseAllNotes()
{
    ProgramState& state = ProgramState::instance();
    state.ShuttingDown = 1;
    auto& registry = platform::WindowRegistry::instance();
    for (auto it = state.OpenNotes.rbegin(); it != state.OpenNotes.rend(); ++it)
        registry.post(it->windowId, platform::Event::CloseDown);
    state.OpenNotes.clear();
    state.ShuttingDown = 0;
}

void EntryWindow::StopListener()
{
    ProgramState& state = ProgramState::instance();
    if (state.ListenerThread != 0)
        platform::WindowRegistry::instance().post(state.ListenerThread, platform::Event::Close);
}

void EntryWindow::customEvent(QEvent* event)
{
    if (event->type() != platform::NumberedEvent::type()) {
        QWidget::customEvent(event);
        return;
    }
    switch (static_cast<platform::NumberedEvent*>(event)->code()) {
    case platform::Event::CloseDown:
        StopListener();
        closingSteps();
        break;
    case platform::Event::Close:
        StopListener();
        CloseAllNotes();
        closingSteps();
        break;
    default:
        break;
    }
}

void EntryWindow::closeEvent(QCloseEvent* event)
{
    // A close from the window system: the same as the system's close event.
    StopListener();
    CloseAllNotes();
    closingSteps();
    event->accept();
}

void EntryWindow::logOffRoute()
{
    StopListener();
    QCoreApplication::processEvents();
    QThread::msleep(200);
    ApplicationExitStep(1, 0);
}

void EntryWindow::closingSteps()
{
    if (m_finished)
        return;
    m_finished = true;
    m_timer.stop();
    ProgramState& state = ProgramState::instance();
    auto& registry = platform::WindowRegistry::instance();
    for (int id : {state.ListenerThread, state.ManageNotesThread, state.ClipboardViewerThread})
        if (id != 0)
            registry.post(id, platform::Event::Close);
    if (m_opened) {
        if (m_sticky)
            m_sticky->close();
        if (m_sticky2)
            m_sticky2->close();
        ApplicationExitStep(1, 0);
    }
    m_termination.reset();
    Q_EMIT finished();
}

void EntryWindow::generalError(const QString& mainText, const QString& secondLine,
                               const QString& title)
{
    platform::Dialogs::instance().generalError(mainText, secondLine, title);
}

void EntryWindow::messageBox(const QString& text, const QString& caption, Icon icon)
{
    const auto mapped = icon == Icon::Stop          ? platform::Dialogs::Icon::Stop
                        : icon == Icon::Exclamation ? platform::Dialogs::Icon::Exclamation
                        : icon == Icon::Question    ? platform::Dialogs::Icon::Question
                                                    : platform::Dialogs::Icon::Information;
    platform::Dialogs::instance().messageBox(text, caption, mapped, platform::Dialogs::Ok,
                                             platform::Dialogs::Ok);
}

void EntryWindow::runFirstRun()
{
    if (testHooks())
        return; // no one to answer; the start then ends for want of initials
    FirstRunWindow window(m_settings);
    window.exec();
}

void EntryWindow::runNoteWindow(const QString& argument)
{
    // A start with a note argument shows just that note and ends with it.
    auto* note = new NoteWindow(QStringLiteral("0"), argument);
    if (!note->open()) {
        delete note;
        return;
    }
    QEventLoop loop;
    connect(note, &NoteWindow::closed, &loop, &QEventLoop::quit);
    // The session may end while the note is open: close it, which saves it.
    platform::TerminationWatcher termination;
    connect(&termination, &platform::TerminationWatcher::terminationRequested, note,
            &QWidget::close);
    note->show();
    if (testHooks()) {
        std::fprintf(stderr, "jotbox: note shown %s\n", qUtf8Printable(note->noteKey()));
        std::fflush(stderr);
    }
    loop.exec();
}

int EntryWindow::runConverter(const QString& programDirectory, const QString& dataDirectory)
{
    return launchConverter(programDirectory, dataDirectory);
}

} // namespace pinwell
