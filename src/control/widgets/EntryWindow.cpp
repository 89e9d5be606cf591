#include "control/widgets/EntryWindow.h"

#include "control/ControlEvents.h"
#include "control/HotKeyRegistration.h"
#include "control/HotKeySetting.h"
#include "control/NotesMenuModel.h"
#include "control/TrayMenuModel.h"
#include "control/widgets/TrayMenu.h"
#include "core/ConverterExit.h"
#include "core/NoteKey.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/StartupSettings.h"
#include "core/TestHooks.h"
#include "core/widgets/FirstRunWindow.h"
#include "core/widgets/HelpOpener.h"
#include "platform/Clock.h"
#include "platform/ClockChangeWatch.h"
#include "platform/Dialogs.h"
#include "platform/GlobalHotKeys.h"
#include "platform/NoteRequests.h"
#include "platform/TerminationWatcher.h"
#include "platform/WindowRegistry.h"
#include "platform/settings/SettingsStore.h"
#include "platform/widgets/ClipboardWatch.h"
#include "platform/widgets/TrayIcon.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QSessionManager>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>
#include <cstdio>

namespace pinwell {

namespace ControlEvent = control::ControlEvent;

namespace {
constexpr int TickMs = control::ControlCommands::TickMs;
constexpr int ScanMs = control::ControlCommands::TicksPerScan * TickMs;
// A timer set for the minute fires this much after it, so that a timer a
// little early by the wall clock still finds the minute come.
constexpr int LateMs = 5;
constexpr int MinuteMs = 60 * 1000;
// The menu opens this far above the bottom edge when "PopupSkip" is set.
constexpr int PopupSkipLift = 23;

std::unique_ptr<QTimer> makeTimer(Qt::TimerType type, bool singleShot)
{
    auto t = std::make_unique<QTimer>();
    t->setTimerType(type);
    t->setSingleShot(singleShot);
    return t;
}

} // namespace

EntryWindow::EntryWindow(platform::SettingsStore& settings, StartEnvironment env,
                         control::ControlServices services, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_services(std::move(services)),
      m_arguments(env.arguments),
      m_start(*this, settings, ProgramState::instance(), std::move(env)),
      m_commands(*this, settings, ProgramState::instance(), m_services),
      m_tray(std::make_unique<platform::TrayIcon>())
{
    setObjectName(QStringLiteral("EntryWindow"));
    setWindowTitle(QStringLiteral("Pinwell"));
    // Never seen: no size, no task-bar entry.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    resize(0, 0);

    m_minuteTimer = makeTimer(Qt::PreciseTimer, true);
    m_webTimer = makeTimer(Qt::PreciseTimer, true);
    m_scanTimer = makeTimer(Qt::CoarseTimer, false);
    m_waitTimer = makeTimer(Qt::PreciseTimer, true);
    // Each runs its check as a routine; the routine's end sets the timers again.
    connect(m_minuteTimer.get(), &QTimer::timeout, this, [this] {
        m_commands.runMinuteCheck();
        reschedule();
    });
    connect(m_webTimer.get(), &QTimer::timeout, this, [this] {
        m_commands.runWebUpdateCheck();
        reschedule();
    });
    connect(m_scanTimer.get(), &QTimer::timeout, this, [this] { m_commands.runAttachmentScan(); });
    connect(m_waitTimer.get(), &QTimer::timeout, this, [this] {
        m_commands.endStartupWait();
        reschedule();
    });
}

EntryWindow::~EntryWindow()
{
    if (m_running)
        ProgramState::setNoteWindowLeftListener({});
    if (m_menu)
        delete m_menu;
    if (m_windowId)
        platform::WindowRegistry::instance().remove(m_windowId);
}

void EntryWindow::setHotKeys(std::unique_ptr<platform::GlobalHotKeys> keys)
{
    m_hotKeys = std::move(keys);
}

void EntryWindow::setWindowList(std::unique_ptr<platform::WindowList> windows)
{
    m_windowList = std::move(windows);
}

bool EntryWindow::start()
{
    ProgramState::instance().ShuttingDown = 0;
    // F1 in any window of the run opens its help page, from the start's
    // first message on (and in a note shown on its own by its key).
    installHelpKey();
    if (!m_start.run())
        return false;
    if (m_services.reportRescueFiles)
        m_services.reportRescueFiles(ProgramState::instance().DataDirectory, m_settings);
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
    m_commands.setNotesTable(m_sticky.get());

    m_tray->setLogDirectory(state.DataDirectory);
    addTrayIcon();
    m_windowId = platform::WindowRegistry::instance().add(this);
    state.ControlThread = m_windowId;

    // The tray's mouse actions and a new tray host become events of this window.
    connect(m_tray.get(), &platform::TrayIcon::mouseAction, this, [](int action) {
        const int code = action == platform::TrayIcon::LeftUp       ? ControlEvent::TrayLeftClick
                         : action == platform::TrayIcon::LeftDouble ? ControlEvent::TrayDoubleClick
                         : action == platform::TrayIcon::RightUp    ? ControlEvent::TrayRightClick
                         : action == platform::TrayIcon::RightDouble
                             ? ControlEvent::TrayRightDoubleClick
                             : 0;
        if (code)
            platform::WindowRegistry::instance().post(ProgramState::instance().ControlThread, code);
    });
    connect(m_tray.get(), &platform::TrayIcon::trayHostStarted, this, [] {
        platform::WindowRegistry::instance().post(ProgramState::instance().ControlThread,
                                                  ControlEvent::TrayIconLost);
    });

    // The clipboard log hears of every change; then the hot keys.
    m_clipboard = std::make_unique<platform::ClipboardWatch>([this] {
        say(QStringLiteral("clipboard changed"));
        if (const auto& record = m_services.clipboardRecorder)
            record();
    });
    // Joining, the recorder sees the clipboard as it is now (and logs none
    // of it).
    if (const auto& record = m_services.clipboardRecorder)
        record();
    if (!m_hotKeys)
        m_hotKeys = platform::createGlobalHotKeys();
    m_hotKeys->setHandler([this](int number) {
        if (const int code = control::hotKeyEvent(number))
            platform::WindowRegistry::instance().post(m_windowId, code);
    });
    control::registerHotKeys(m_settings, *m_hotKeys, state, platform::Dialogs::instance(),
                             control::availableHotKeyCommands(m_services));
    if (!m_windowList)
        m_windowList = platform::createWindowList();

    // A first subject, so that a new user's notes have somewhere to be filed.
    qint64 subjects = 0;
    if (m_sticky2->count(subjects) == 0 && subjects == 0) {
        m_sticky2->clear();
        m_sticky2->rec.ENTRYPER = state.EntryPer;
        m_sticky2->rec.SUBJECT = QStringLiteral("(No ") + Translate(108) + QStringLiteral(")");
        // Without it new notes are filed under no subject; nothing is lost.
        (void)m_sticky2->add();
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

    {
        control::ControlCommands::BusyScope busy(m_commands);
        m_commands.startupNotesOrWait();
    }
    // The user's other processes ("jotbox --new") ask this copy to show a
    // note. Only an existing note's key: a request makes no note of its own.
    m_requests = std::make_unique<platform::NoteRequestServer>([this](const QString& key) {
        const auto parsed = NoteKey::parse(key);
        if (!parsed || parsed->isNew() || m_finished)
            return false;
        // Like the hot keys' events, a request waits while a routine runs
        // (a synchronisation may be replacing the notes file).
        m_requestedNotes.push_back(parsed->toString());
        postDeferredEvents();
        return true;
    });
    if (QString error; !m_requests->listen(&error))
        say(QStringLiteral("no note requests from the shell: ") + error);
    if (settings::readFlag(m_settings, Setting::EnableNetworking) && state.NetworkPort != 0)
        if (const auto& listen = m_services.startListener)
            listen();

    // A note window that closes may make the per-minute checks and the
    // web-only run due; the timers are set again once its close is over.
    ProgramState::setNoteWindowLeftListener([this] {
        QMetaObject::invokeMethod(this, &EntryWindow::reschedule, Qt::QueuedConnection);
    });
    // The timers count time the machine is awake; the wall clock may jump
    // (set by hand, stepped, a suspend): set them again when it does.
    m_clockWatch = std::make_unique<platform::ClockChangeWatch>();
    connect(m_clockWatch.get(), &platform::ClockChangeWatch::clockChanged, this,
            &EntryWindow::clockMoved);
    m_running = true;
    reschedule(); // the first per-minute checks run at once
    say(QStringLiteral("running"));
    postDeferredEvents();
    // The check of the notes file reads every page: on a worker thread, and
    // only once the event loop runs, that is after the start-up notes are up.
    if (!m_services.notesFileCheck)
        return;
    m_fileCheck = m_services.notesFileCheck(state.DataDirectory, [](int rc, bool told) {
        say(QStringLiteral("notes file check: ") +
            (rc == 0    ? QStringLiteral("passed")
             : rc == 36 ? QStringLiteral("damaged") +
                              (told ? QStringLiteral(", told") : QStringLiteral(", told before"))
                        : QStringLiteral("not checked, ") + store::storeErrorText(rc)));
    });
    QTimer::singleShot(0, this, [this] {
        if (m_finished || !m_fileCheck.start)
            return;
        m_fileCheck.start();
        say(QStringLiteral("notes file check started"));
    });
}

// A check still running holds a read lock on the notes file; the closing
// notes' saves and the exit step's own check must not wait for it.
void EntryWindow::stopNotesFileCheck()
{
    if (m_fileCheck.cancel)
        m_fileCheck.cancel();
}

void EntryWindow::addTrayIcon()
{
    m_tray->setUseLoadIcon(
        m_arguments.contains(QStringLiteral("/USELOADICON"), Qt::CaseInsensitive));
    if (m_tray->AddTrayIcon(TrayIdentifier, true, QStringLiteral("jotbox_ico"), Translate(197)))
        say(QStringLiteral("tray icon added"));
    else
        say(QStringLiteral("no tray icon: ") + m_tray->lastError());
}

void EntryWindow::exitApplication()
{
    stopNotesFileCheck();
    m_commands.exitApplication();
    reschedule();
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
    m_commands.tick();
    postDeferredEvents();
    reschedule();
}

void EntryWindow::routineEnded()
{
    postDeferredEvents();
    reschedule();
}

void EntryWindow::reschedule()
{
    if (!m_running || m_finished || m_commands.isBusy())
        return; // a routine that runs sets them when it ends
    const quint8 mode = m_commands.mode();
    const bool idle = mode == Idle;
    const ProgramState& state = ProgramState::instance();

    // The start-up wait is one stretch of ticks: one timer for all of them.
    const qint64 wait = m_commands.msecsToStartupWaitEnd();
    if (wait < 0)
        m_waitTimer->stop();
    else if (!m_waitTimer->isActive())
        m_waitTimer->start(int(wait));
    if (m_commands.needsTicks() && wait < 0) {
        if (!m_timer.isActive())
            m_timer.start(TickMs, this);
    } else {
        m_timer.stop();
    }

    // The idle checks run only in mode 0; the ticks of the other modes come
    // back to it and set these again.
    const QDateTime now = platform::Clock::now();
    if (idle) {
        // A next minute more than a minute away means the clock was put
        // back: the timer's routine sets it again from the new time at once.
        const qint64 minute = m_commands.msecsToMinuteCheck(now);
        m_minuteTimer->start(minute == 0 || minute > MinuteMs + 1000 ? 0 : int(minute + LateMs));
    } else {
        m_minuteTimer->stop();
    }
    const qint64 web = idle && state.StartupRetry != 1 ? m_commands.msecsToWebUpdate(now) : -1;
    if (web < 0)
        m_webTimer->stop();
    else
        m_webTimer->start(int(web == 0 ? 0 : web + LateMs));
    const bool scan = idle && state.StartupRetry != 1 && !m_commands.attachedNotes().empty();
    if (!scan)
        m_scanTimer->stop();
    else if (!m_scanTimer->isActive())
        m_scanTimer->start(ScanMs);
}

int EntryWindow::msecsToMinuteCheck() const
{
    return m_minuteTimer->isActive() ? m_minuteTimer->remainingTime() : -1;
}

int EntryWindow::msecsToWebUpdate() const
{
    return m_webTimer->isActive() ? m_webTimer->remainingTime() : -1;
}

bool EntryWindow::isScanning() const
{
    return m_scanTimer->isActive();
}

void EntryWindow::customEvent(QEvent* event)
{
    if (event->type() != platform::NumberedEvent::type()) {
        QWidget::customEvent(event);
        return;
    }
    const int code = static_cast<platform::NumberedEvent*>(event)->code();
    // One event at a time: what comes while a routine still runs (a modal
    // window of it) waits until that routine is over.
    if (m_commands.isBusy()) {
        m_deferred.push_back(code);
        return;
    }
    {
        control::ControlCommands::BusyScope busy(m_commands);
        handleEvent(code);
    }
    postDeferredEvents();
}

void EntryWindow::postDeferredEvents()
{
    if (m_commands.isBusy() || m_finished)
        return;
    for (const QString& key : std::exchange(m_requestedNotes, {}))
        QMetaObject::invokeMethod(
            this,
            [this, key] {
                if (!m_finished)
                    m_commands.OpenNote(key);
            },
            Qt::QueuedConnection);
    if (m_deferred.empty())
        return;
    const std::vector<int> codes = std::exchange(m_deferred, {});
    for (int code : codes)
        platform::WindowRegistry::instance().post(m_windowId, code);
}

void EntryWindow::handleEvent(int code)
{
    switch (code) {
    case ControlEvent::NewNote:
        m_commands.StartupDownload();
        m_commands.NewNote();
        break;
    case ControlEvent::OpenNotes:
        m_commands.OpenNotesCommand(false);
        break;
    case ControlEvent::ManageNotes:
        if (m_services.manageNotes)
            m_services.manageNotes();
        break;
    case ControlEvent::FindNotes:
        if (m_services.findNotes && m_services.findNotes() == 1)
            m_commands.OpenNotesCommand(true);
        break;
    case ControlEvent::ShowNotes:
        m_commands.ShowAllNotes();
        break;
    case ControlEvent::HideNotes:
        m_commands.HideAllNotes();
        break;
    case ControlEvent::ClipboardLog:
        if (m_services.clipboardLog)
            m_services.clipboardLog(true);
        break;
    case ControlEvent::TrayRightClick:
        m_commands.RightClickAction();
        break;
    case ControlEvent::TrayDoubleClick:
        m_commands.DoubleClickAction();
        break;
    case ControlEvent::TrayIconLost:
        m_tray->readd();
        say(QStringLiteral("tray icon added again"));
        break;
    case platform::Event::CloseDown:
        m_commands.StopListener();
        closingSteps();
        break;
    case platform::Event::Close:
        stopNotesFileCheck();
        m_commands.StopListener();
        m_commands.CloseAllNotes();
        closingSteps();
        break;
    default: // the left click and the right double click do nothing
        break;
    }
}

void EntryWindow::closeEvent(QCloseEvent* event)
{
    // A close from the window system: the same as the system's close event.
    stopNotesFileCheck();
    m_commands.StopListener();
    m_commands.CloseAllNotes();
    closingSteps();
    event->accept();
}

void EntryWindow::logOffRoute()
{
    stopNotesFileCheck();
    ProgramState& state = ProgramState::instance();
    if (state.ListenerThread != 0)
        platform::WindowRegistry::instance().post(state.ListenerThread, platform::Event::CloseDown);
    QCoreApplication::processEvents();
    QThread::msleep(200);
    if (m_services.exitStep)
        m_services.exitStep(1, 0);
}

void EntryWindow::closingSteps()
{
    if (m_finished)
        return;
    m_finished = true;
    m_timer.stop();
    for (QTimer* t : {m_minuteTimer.get(), m_webTimer.get(), m_scanTimer.get(), m_waitTimer.get()})
        t->stop();
    stopNotesFileCheck();
    if (m_menu)
        m_menu->close();
    ProgramState& state = ProgramState::instance();
    auto& registry = platform::WindowRegistry::instance();
    for (int id : {state.ListenerThread, state.ManageNotesThread, state.ClipboardViewerThread})
        if (id != 0)
            registry.post(id, platform::Event::Close);
    if (m_hotKeys) {
        m_hotKeys->removeAll();
        m_hotKeys->setHandler({});
    }
    m_clipboard.reset();
    m_requests.reset();
    if (m_opened) {
        if (m_sticky)
            m_sticky->close();
        if (m_sticky2)
            m_sticky2->close();
        if (m_services.exitStep)
            m_services.exitStep(1, 0);
    }
    m_commands.setNotesTable(nullptr);
    m_tray->RemoveTrayIcon();
    m_termination.reset();
    m_clockWatch.reset();
    Q_EMIT finished();
}

// ---- the control routines' window side ----

void EntryWindow::startNoteWindow(NoteMode mode, const NoteArgument& argument)
{
    if (m_services.openNoteWindow)
        m_services.openNoteWindow(mode, argument);
}

void EntryWindow::setTilePosition(int windowId, int x, int y)
{
    if (m_services.moveNoteWindow)
        m_services.moveNoteWindow(windowId, x, y);
}

void EntryWindow::setTrayPicture(const QString& fileLikeName)
{
    m_tray->SetTrayPicture(fileLikeName);
}

QSize EntryWindow::screenSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}

std::vector<platform::DesktopWindow> EntryWindow::topLevelWindows()
{
    return m_windowList ? m_windowList->topLevelWindows() : std::vector<platform::DesktopWindow>{};
}

void EntryWindow::closeControlWindow()
{
    platform::WindowRegistry::instance().post(m_windowId, platform::Event::CloseDown);
}

void EntryWindow::showTrayMenu()
{
    if (m_menu)
        m_menu->close();
    ProgramState& state = ProgramState::instance();
    const auto notes = m_sticky
                           ? control::NotesMenuModel::build(*m_sticky, state.EntryPer,
                                                            state.SortNotes != 1, Translate(10))
                           : control::NotesMenuModel();
    control::TrayMenuInput input{notes.entries(), state.HotKeyTexts, {}};
    // Items whose window is not part of the program are shown greyed.
    const std::pair<bool, control::TrayCommand> present[] = {
        {bool(m_services.findNotes), control::TrayCommand::FindNotes},
        {bool(m_services.manageNotes), control::TrayCommand::ManageNotes},
        {bool(m_services.clipboardLog), control::TrayCommand::ClipboardLog},
        {bool(m_services.options), control::TrayCommand::Options},
        {bool(m_services.about), control::TrayCommand::About},
    };
    for (const auto& [there, command] : present)
        if (!there)
            input.unavailable.push_back(command);
    auto* menu = new TrayMenu(control::buildTrayMenu(input));
    m_menu = menu;
    // The choice runs once the menu is gone, outside the menu's own handling.
    connect(menu, &TrayMenu::chosen, this,
            [this](control::TrayCommand command, const QString& noteKey) {
                QMetaObject::invokeMethod(
                    this, [this, command, noteKey] { runMenuChoice(command, noteKey); },
                    Qt::QueuedConnection);
            });
    connect(menu, &QMenu::aboutToHide, this, [this, menu] {
        m_commands.trayMenuClosed();
        menu->deleteLater();
        reschedule(); // the next tick clears the skip flag
    });

    QPoint at = QCursor::pos();
    if (state.PopupSkip != 0) {
        // The menu's bottom right corner at the desktop's right edge, a little
        // above its bottom edge (clear of a task bar there).
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect r = screen->geometry();
            const QSize size = menu->sizeHint();
            at = QPoint(r.right() - size.width() + 1,
                        r.bottom() - PopupSkipLift - size.height() + 1);
        }
    }
    menu->popup(at);
    say(QStringLiteral("tray menu shown"));
}

void EntryWindow::runMenuChoice(control::TrayCommand command, const QString& noteKey)
{
    if (m_finished)
        return;
    if (m_commands.isBusy()) {
        QMetaObject::invokeMethod(
            this, [this, command, noteKey] { runMenuChoice(command, noteKey); },
            Qt::QueuedConnection);
        return;
    }
    control::ControlCommands::BusyScope busy(m_commands);
    using control::TrayCommand;
    switch (command) {
    case TrayCommand::NewNote:
        m_commands.NewNote();
        break;
    case TrayCommand::OpenNotes:
        m_commands.OpenNotesCommand(false);
        break;
    case TrayCommand::FindNotes:
        if (m_services.findNotes && m_services.findNotes() == 1)
            m_commands.OpenNotesCommand(true);
        break;
    case TrayCommand::CloseNotes:
        m_commands.CloseAllNotes();
        break;
    case TrayCommand::TileNotes:
        m_commands.TileNotes();
        break;
    case TrayCommand::ShowNotes:
        m_commands.ShowAllNotes();
        break;
    case TrayCommand::HideNotes:
        m_commands.HideAllNotes();
        break;
    case TrayCommand::OpenNote:
        if (!noteKey.isEmpty())
            m_commands.OpenNote(noteKey);
        break;
    case TrayCommand::ManageNotes:
        if (m_services.manageNotes)
            m_services.manageNotes();
        break;
    case TrayCommand::ClipboardLog:
        if (m_services.clipboardLog)
            m_services.clipboardLog(false);
        break;
    case TrayCommand::Options:
        runOptions();
        break;
    case TrayCommand::DefaultFont:
        chooseDefaultFont();
        break;
    case TrayCommand::About:
        if (m_services.about)
            m_services.about();
        break;
    case TrayCommand::Exit:
        exitApplication();
        break;
    }
}

void EntryWindow::runOptions()
{
    if (!m_services.options)
        return;
    m_services.options();
    ProgramState& state = ProgramState::instance();
    m_commands.StopListener();
    readStartupGroup(m_settings, state);
    if (!state.RestoreFileName.trimmed().isEmpty() && m_services.restoreRollBackCopy) {
        std::function<void(int)> upload;
        if (m_services.ftpSynchronize)
            upload = [this](int mode) { m_commands.runSync(mode, false); };
        m_services.restoreRollBackCopy(upload);
    }
    if (settings::readFlag(m_settings, Setting::EnableNetworking) && state.NetworkPort != 0 &&
        m_services.startListener)
        m_services.startListener();
}

void EntryWindow::chooseDefaultFont()
{
    const FontSetting font = FontSetting::read(m_settings);
    const auto chosen = platform::Dialogs::instance().chooseFont(
        {font.face, font.size, font.color, font.style}, QStringLiteral("Choose Display Font"));
    if (!chosen)
        return;
    FontSetting{chosen->face, chosen->size, chosen->color, chosen->style}.write(m_settings);
}

// ---- the start sequence's windows ----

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
    // A new user gets the whole options window; the small window asking for
    // initials and name stands in when the program has none.
    if (m_services.options) {
        m_services.options();
        return;
    }
    FirstRunWindow window(m_settings);
    window.exec();
}

void EntryWindow::runNoteWindow(const QString& argument)
{
    // A start with a note argument shows just that note and ends with it.
    if (m_services.reportRescueFiles)
        m_services.reportRescueFiles(ProgramState::instance().DataDirectory, m_settings);
    if (m_services.runNoteWindow)
        m_services.runNoteWindow(argument);
}

int EntryWindow::runConverter(const QString& programDirectory, const QString& dataDirectory,
                              QString& report)
{
    if (!m_services.runConverter) {
        report = QStringLiteral("this build has no converter");
        return ConverterDidNotStart;
    }
    return m_services.runConverter(programDirectory, dataDirectory, report);
}

} // namespace pinwell
