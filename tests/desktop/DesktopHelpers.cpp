/*
 * Test helpers for driving a real X session whose state directory comes from
 * PINWELL_DESKTOP_STATE. The session's DISPLAY is read from the "env" file in that directory, and
 * run() starts every external tool with it. XClient talks to the same server over its own xcb
 * connection. It grabs keys, creates and closes windows and waits for key presses. JotboxRun
 * builds a private home with config, data and runtime folders, seeds settings and notes there,
 * starts the jotbox binary with its XDG variables pointing into that home, and collects its
 * stderr. Note tables are read and written on a separate thread that is joined before the call
 * returns.
 */
#include "DesktopHelpers.h"

#include "core/NoteKey.h"
#include "notes/NotePlacement.h"
#include "platform/settings/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace pinwell::desktop {

QString stateDirectory()
{
    return qEnvironmentVariable("PINWELL_DESKTOP_STATE");
}

// Takes the first DISPLAY= line and drops its eight-character prefix, so "DISPLAY=:99" gives
// ":99". Returns an empty string when the file cannot be opened or has no such line.
QString sessionDisplay()
{
    QFile env(QDir(stateDirectory()).filePath(QStringLiteral("env")));
    if (!env.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : env.readAll().split('\n'))
        if (line.startsWith("DISPLAY="))
            return QString::fromLatin1(line.mid(8).trimmed());
    return {};
}

// Only stdout is returned; stderr is never read. On timeout the child is killed and waited for
// again, and whatever it printed so far is still returned. A crash or kill reports -1 through
// exitCode.
QString run(const QString& program, const QStringList& arguments, int* exitCode, int timeoutMs)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), sessionDisplay());
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
    }
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

void pressKeys(const QString& keys)
{
    // A moment between presses: xdotool reads the keyboard's lock state
    // when it starts, and the program has to see one press before the next.
    QThread::msleep(150);
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
    QThread::msleep(150);
}

// Moves to absolute screen coordinates and clicks in a single xdotool call, so nothing runs
// between the move and the click.
void click(QPoint at, int button)
{
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
         QStringLiteral("click"), QString::number(button)});
}

// xdotool prints one window id per line. Empty parts are skipped, so no match gives an empty list
// rather than one empty string.
QStringList visibleWindows(const QString& namePattern)
{
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                namePattern})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The condition is checked before the clock, so a condition that is already true returns at once.
// Between checks, Qt events are processed when an application exists, so this process's own
// widgets can be mapped while it waits.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    return true;
}

std::optional<QRect> trayIconGeometry(const QString& windowClass)
{
    // In the window tree the icon is a descendant of the tray host's panel:
    //   0x400003 "panel": ("panel" "trayer")  24x24+0+0  +1256+1000
    //         0x600021 "Pinwell": ("jotbox" "Pinwell")  22x22+0+0  +1257+1001
    const QStringList lines =
        run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")})
            .split(QLatin1Char('\n'));
    // xwininfo nests children by indentation. The inner loop takes the lines after the panel that
    // are indented deeper than it, and stops at the first line that is not.
    auto indent = [](const QString& l) {
        int n = 0;
        while (n < l.size() && l.at(n) == QLatin1Char(' '))
            ++n;
        return n;
    };
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines[i].contains(QLatin1String("(\"panel\" \"trayer\")")))
            continue;
        const int panel = indent(lines[i]);
        for (int j = i + 1; j < lines.size() && indent(lines[j]) > panel; ++j) {
            // Matches the first of the two quoted names, for example "jotbox" in the sample line
            // above.
            if (!lines[j].contains(QStringLiteral("(\"%1\" ").arg(windowClass)))
                continue;
            // "22x22+0+0  +1257+1001": size, then the absolute position.
            const QStringList parts = lines[j].split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // For the sample line, the second-to-last field "22x22+0+0" gives "22x22" and the last
            // field "+1257+1001" gives ["1257","1001"]. The result is QRect(1257, 1001, 22, 22).
            const QString size = parts.value(parts.size() - 2).section(QLatin1Char('+'), 0, 0);
            const QStringList at = parts.last().split(QLatin1Char('+'), Qt::SkipEmptyParts);
            // A last field that is not two '+'-separated numbers is skipped, and the search goes
            // on with the next descendant.
            if (at.size() != 2)
                continue;
            return QRect(at[0].toInt(), at[1].toInt(), size.section(QLatin1Char('x'), 0, 0).toInt(),
                         size.section(QLatin1Char('x'), 1, 1).toInt());
        }
    }
    return std::nullopt;
}

// Runs the session script with the command and the state directory, allowing 30 s. Success means
// exit code 0, so a timeout or a crash (-1) counts as failure.
static bool session(const char* command)
{
    int code = -1;
    run(QStringLiteral(PINWELL_SOURCE_DIR "/tests/desktop/x-session.sh"),
        {QString::fromLatin1(command), stateDirectory()}, &code, 30000);
    return code == 0;
}

bool restartTrayHost()
{
    return session("restart-tray");
}

bool stopTrayHost()
{
    return session("stop-tray");
}

bool startTrayHost()
{
    return session("start-tray");
}

// ---- XClient ----

struct XClient::Private
{
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    // grabs holds only the (keycode, modifiers) pairs the server accepted, so ungrabAll releases
    // exactly those.
    xcb_key_symbols_t* symbols = nullptr;
    std::vector<std::pair<xcb_keycode_t, quint16>> grabs;
};

XClient::XClient() : d(std::make_unique<Private>())
{
    const QByteArray display = sessionDisplay().toLatin1();
    d->c = xcb_connect(display.constData(), nullptr);
    // xcb_connect returns a connection object even on failure, so it is disconnected and set to
    // null here. Every method then checks for null and does nothing.
    if (xcb_connection_has_error(d->c)) {
        xcb_disconnect(d->c);
        d->c = nullptr;
        return;
    }
    d->root = xcb_setup_roots_iterator(xcb_get_setup(d->c)).data->root;
    d->symbols = xcb_key_symbols_alloc(d->c);
}

XClient::~XClient()
{
    if (!d->c)
        return;
    // Grabs are released before the key symbols and the connection are freed.
    ungrabAll();
    xcb_key_symbols_free(d->symbols);
    xcb_disconnect(d->c);
}

bool XClient::isConnected() const
{
    return d->c != nullptr;
}

bool XClient::grabCtrlAlt(char key, bool everyLockState)
{
    if (!d->c)
        return false;
    // For ASCII letters the keysym equals the lowercase character code. The returned list is
    // allocated by the library; only its first keycode is used before it is freed.
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(d->symbols, xcb_keysym_t(std::tolower(key)));
    if (!codes)
        return false;
    const xcb_keycode_t code = codes[0];
    std::free(codes);
    const quint16 ctrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    std::vector<quint16> variants{ctrlAlt};
    // A grab matches only the exact modifier set, so Caps Lock, Num Lock and both together each
    // need a grab of their own. The result is four grabs when everyLockState is set.
    if (everyLockState) { // Num Lock is Mod2 on the test server's keyboard
        const quint16 locks[] = {XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                 XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
        for (quint16 l : locks)
            variants.push_back(quint16(ctrlAlt | l));
    }
    bool all = true;
    for (quint16 mods : variants) {
        xcb_generic_error_t* error =
            xcb_request_check(d->c, xcb_grab_key_checked(d->c, 1, d->root, mods, code,
                                                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        // Each grab is checked synchronously. A refused grab, for example one another client
        // already holds, makes the result false, but the grabs that succeeded stay recorded.
        if (error) {
            std::free(error);
            all = false;
        } else {
            d->grabs.emplace_back(code, mods);
        }
    }
    return all;
}

void XClient::ungrabAll()
{
    if (!d->c)
        return;
    std::vector<xcb_void_cookie_t> cookies;
    for (const auto& [code, mods] : d->grabs)
        cookies.push_back(xcb_ungrab_key_checked(d->c, code, d->root, mods));
    d->grabs.clear();
    // Another client's grab that follows must find the key free: wait until
    // the server has carried the ungrabs out, not just until they are sent.
    for (const xcb_void_cookie_t& cookie : cookies)
        std::free(xcb_request_check(d->c, cookie));
}

// The window is 300x200 at 100,100 and is named through both _NET_WM_NAME and WM_NAME. It carries
// no host or pid property, so callers set those themselves. Returns 0 when not connected.
quint32 XClient::showWindow(const QString& title)
{
    if (!d->c)
        return 0;
    const xcb_window_t w = xcb_generate_id(d->c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(d->c)).data;
    xcb_create_window(d->c, XCB_COPY_FROM_PARENT, w, d->root, 100, 100, 300, 200, 1,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const QByteArray utf8 = title.toUtf8();
    auto atom = [this](const char* name) {
        auto* r = xcb_intern_atom_reply(
            d->c, xcb_intern_atom(d->c, 0, quint16(std::strlen(name)), name), nullptr);
        // An atom that cannot be interned becomes XCB_ATOM_NONE instead of stopping the call.
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    };
    xcb_change_property(d->c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"),
                        8, quint32(utf8.size()), utf8.constData());
    xcb_change_property(d->c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        quint32(utf8.size()), utf8.constData());
    xcb_map_window(d->c, w);
    xcb_flush(d->c);
    return w;
}

void XClient::destroyWindow(quint32 id)
{
    if (!d->c)
        return;
    xcb_destroy_window(d->c, id);
    xcb_flush(d->c);
}

// Sends the _NET_CLOSE_WINDOW request to the root window with the substructure masks, so the
// window manager receives it and asks the window's owner to close. The window is not destroyed
// here.
void XClient::closeWindow(quint32 id)
{
    if (!d->c)
        return;
    static const char name[] = "_NET_CLOSE_WINDOW";
    auto* reply = xcb_intern_atom_reply(
        d->c, xcb_intern_atom(d->c, 0, quint16(sizeof name - 1), name), nullptr);
    if (!reply)
        return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = reply->atom;
    event.data.data32[0] = XCB_CURRENT_TIME;
    // The second data word is the source indication; 2 marks the request as coming from a pager.
    event.data.data32[1] = 2; // from a pager: the user's own request
    std::free(reply);
    xcb_send_event(d->c, 0, d->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(d->c);
}

void XClient::watchKeys(quint32 id)
{
    if (!d->c)
        return;
    // Replaces the window's whole event mask with key presses only. The change is checked, and any
    // error is discarded.
    const uint32_t mask = XCB_EVENT_MASK_KEY_PRESS;
    std::free(xcb_request_check(
        d->c, xcb_change_window_attributes_checked(d->c, id, XCB_CW_EVENT_MASK, &mask)));
}

// Polls every 20 ms until the timeout. Every event that is not a key press on this window is
// consumed and lost.
bool XClient::keyPressed(quint32 id, int timeoutMs)
{
    if (!d->c)
        return false;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        xcb_generic_event_t* event = xcb_poll_for_event(d->c);
        if (!event) {
            QThread::msleep(20);
            continue;
        }
        // The 0x80 bit only marks events delivered through SendEvent, so it is masked off before
        // the type is compared.
        const bool press = (event->response_type & ~0x80) == XCB_KEY_PRESS &&
                           reinterpret_cast<xcb_key_press_event_t*>(event)->event == id;
        const xcb_timestamp_t time =
            press ? reinterpret_cast<xcb_key_press_event_t*>(event)->time : 0;
        std::free(event);
        if (!press)
            continue;
        static const char name[] = "_NET_WM_USER_TIME";
        auto* reply = xcb_intern_atom_reply(
            d->c, xcb_intern_atom(d->c, 0, quint16(sizeof name - 1), name), nullptr);
        if (!reply)
            return false;
        // The window's _NET_WM_USER_TIME is set to the press's timestamp.
        xcb_change_property(d->c, XCB_PROP_MODE_REPLACE, id, reply->atom, XCB_ATOM_CARDINAL, 32, 1,
                            &time);
        std::free(reply);
        // The focus query is a round trip, so the property change has reached the server before
        // true is returned.
        std::free(xcb_get_input_focus_reply(d->c, xcb_get_input_focus(d->c), nullptr));
        return true;
    }
    return false;
}

// ---- JotboxRun ----

JotboxRun::JotboxRun() : m_homePath(m_home.path())
{
    // The runtime directory in particular has to be owner-only (0700) for XDG_RUNTIME_DIR.
    for (const char* sub : {"config", "data", "runtime"}) {
        const QString p = QDir(m_homePath).filePath(QString::fromLatin1(sub));
        QDir().mkpath(p);
        QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ExeOwner);
    }
    QDir().mkpath(dataDirectory());
    // Settings are written into the conf file under config before start, and jotbox finds that
    // file through XDG_CONFIG_HOME.
    setSetting(QStringLiteral("UserID"), QStringLiteral("TST"));
    setSetting(QStringLiteral("FirstTimeUse"), QStringLiteral("1"));
}

// Only the home path is shared; the copy has no process. A second jotbox can therefore run on the
// same settings and data.
JotboxRun::JotboxRun(const JotboxRun& sameUser) : m_homePath(sameUser.m_homePath) {}

JotboxRun::~JotboxRun()
{
    terminate();
}

QString JotboxRun::dataDirectory() const
{
    return QDir(m_homePath).filePath(QStringLiteral("data/Pinwell"));
}

void JotboxRun::setSetting(const QString& name, const QString& value)
{
    platform::SettingsStore(QDir(m_homePath).filePath(QStringLiteral("config/Hollin/Pinwell.conf")))
        .write(QString(), name, value);
}

QString JotboxRun::addNote(const QString& title, const QByteArray& text, quint8 skipOnOpen,
                           const QString& attachment)
{
    // The counter is static and shared by all runs in this process. It gives each note a distinct
    // ENTRYTIME, starting at 101, under the fixed date and user, so keys never collide.
    static int time = 100;
    QString key;
    std::thread([&] {
        StickyTable t(dataDirectory());
        if (t.open() != 0)
            return;
        t.rec.ENTRYPER = QStringLiteral("TST");
        t.rec.ENTRYDATE = 80000;
        t.rec.ENTRYTIME = ++time;
        t.rec.TITLEBAR = title;
        t.rec.NOTETEXT = text;
        t.rec.SUBJECT = QStringLiteral("Desk");
        t.rec.USECOLOR = 1;
        t.rec.SKIPONOPEN = skipOnOpen;
        t.rec.FILENAME = notes::packFileName(std::nullopt, attachment);
        // The key stays empty when the table fails to open or the add fails.
        if (t.add() == 0)
            key = NoteKey(t.rec.ENTRYDATE, t.rec.ENTRYTIME, t.rec.ENTRYPER).toString();
        t.close();
    }).join();
    return key;
}

bool JotboxRun::start(const QStringList& arguments)
{
    // Each call replaces any earlier process object.
    m_process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = m_homePath;
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QDir(home).filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir(home).filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("DISPLAY"), sessionDisplay());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("PINWELL_TEST_HOOKS"), QStringLiteral("1"));
    // The tray through XEmbed, as the tray host offers; and no session bus
    // for a test program to start.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    // Entries from setEnvironment go in last, so they override the defaults above.
    for (const auto& [name, value] : m_environment)
        env.insert(name, value);
    m_process->setProcessEnvironment(env);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_output.clear();
    m_started.start();
    const QString jotbox = QStringLiteral(PINWELL_BUILD_DIR "/jotbox");
    // A launcher is put in front of the binary. For example, {"a", "-b"} runs "a -b <jotbox>
    // arguments".
    if (m_launcher.isEmpty())
        m_process->start(jotbox, arguments);
    else
        m_process->start(m_launcher.first(), m_launcher.mid(1) + QStringList{jotbox} + arguments);
    return m_process->waitForStarted(10000);
}

void JotboxRun::setEnvironment(const QString& name, const QString& value)
{
    m_environment.emplace_back(name, value);
}

QString JotboxRun::output()
{
    // Output is accumulated across calls, and it comes from stderr only.
    if (m_process)
        m_output += QString::fromUtf8(m_process->readAllStandardError());
    return m_output;
}

bool JotboxRun::waitForOutput(const QString& text, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!output().contains(text)) {
        // When the process has stopped, the text is checked once more, so output printed just
        // before exit still counts.
        if (t.elapsed() > timeoutMs || !isRunning())
            return output().contains(text);
        m_process->waitForReadyRead(100);
    }
    return true;
}

bool JotboxRun::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

bool JotboxRun::waitForCleanExit(int timeoutMs)
{
    if (!m_process)
        return false;
    if (!m_process->waitForFinished(timeoutMs))
        return false;
    output();
    // Remaining stderr is collected first. True only for a normal exit with code 0.
    return m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
}

bool JotboxRun::terminate()
{
    // Already stopped, or never started, counts as success.
    if (!isRunning())
        return true;
    ::kill(pid_t(m_process->processId()), SIGTERM);
    // SIGTERM gets 30 s to work. After that the process is killed, and false reports that it did
    // not exit on its own.
    if (m_process->waitForFinished(30000))
        return true;
    m_process->kill();
    m_process->waitForFinished();
    return false;
}

std::vector<Sticky> JotboxRun::notes() const
{
    std::vector<Sticky> out;
    std::thread([&] {
        StickyTable t(dataDirectory());
        if (t.open() != 0)
            return;
        // Reads every record in physical order. The list is empty when opening or positioning
        // fails.
        if (t.setPhysical() != 0)
            return;
        while (t.next() == 0)
            out.push_back(t.rec);
        t.close();
    }).join();
    return out;
}

} // namespace pinwell::desktop
