// Start-up cost of the real jotbox against the toolkit's floor (QtFloor), as
// a user sees it: a private X session (Xvfb, openbox, trayer), a private home
// holding N notes of which K open at start, and the time from the process's
// start until the X server maps the tray icon and the K-th note window. The
// windows are watched from outside (MapNotify on the root and on every window
// made on it); the program is never asked. Then its resident memory once the
// notes are up, and its CPU time and wake-ups while it sits idle.
//
//   build/bench/StartBench [--runs 5] [--idle-seconds 30] [--settle-ms 1000]
//                          [--case N:K]... [--keep DIR] [--verbose]
//
// Each case gets its own home; every run starts from a fresh copy of its
// settings and data file, after one run that is not counted (warm start).
#include "Checked.h"
#include "core/NoteFileName.h"
#include "core/Tables.h"
#include "platform/settings/SettingsStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRect>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

// Declared here because the POSIX headers leave it undeclared; Session::run hands it unchanged to
// the session script, and Child copies it before applying its own overrides.
extern char** environ;

using namespace pinwell;
using Clock = std::chrono::steady_clock;

namespace {

// Milliseconds from t0 to t as a double, negative when t comes first; two points 1.5 s apart give
// 1500.0.
double msSince(Clock::time_point t0, Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(t - t0).count();
}

// Every fatal error ends here with status 1 after one line on standard error; the help option
// leaves through usage and exit status 0 instead.
[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "StartBench: %s\n", what.c_str());
    std::exit(1);
}

// ---- options ----

struct Case
{
    // Notes written to the data file; parseOptions only lets through 0 <= opening <= stored.
    int stored = 0;
    // How many of the stored notes are marked to open at start, which is also how many note
    // windows a run waits for.
    int opening = 0;
};

struct Options
{
    // Counted runs per program and case; one more uncounted run comes first while warmUp is set.
    int runs = 5;
    double idleSeconds = 30;
    int settleMs = 1000;
    // Limit on one start, counted from the moment the child is spawned; a start that runs past it
    // is reported and its figures stay unmeasured.
    int timeoutSeconds = 180;
    bool warmUp = true;
    bool verbose = false;
    QString keep; // a folder to build the homes in and leave behind
    // The default paths come from macros set at build time, so they point into this build's own
    // tree.
    QString jotbox = QStringLiteral(PINWELL_BUILD_DIR "/jotbox");
    QString floor = QStringLiteral(QTFLOOR_PATH);
    QString session = QStringLiteral(PINWELL_SOURCE_DIR "/tests/desktop/x-session.sh");
    // Left empty by the command line means the three default cases are used.
    std::vector<Case> cases;
};

// Written to standard error, as all progress is, so standard output carries only the final table.
void usage()
{
    std::fputs(
        "usage: StartBench [options]\n"
        "  --runs N          measured runs per program and case, the median is shown (5)\n"
        "  --idle-seconds S  how long idle CPU and wake-ups are sampled (30)\n"
        "  --settle-ms MS    wait after the last window is shown before reading memory (1000)\n"
        "  --case N:K        N notes stored, K opening at start; repeatable\n"
        "                    (default 10000:0, 10000:50, 500:500)\n"
        "  --no-warm-up      count the first run too\n"
        "  --timeout S       give a start up after S seconds (180)\n"
        "  --jotbox PATH     the program to measure (the build's jotbox)\n"
        "  --floor PATH      the floor program (the build's QtFloor)\n"
        "  --keep DIR        build the homes and logs in DIR and leave them\n"
        "  --verbose         list every window seen mapped\n",
        stderr);
}

// Options are read left to right; a repeated option overwrites the earlier value except --case,
// which appends. Numbers go through atoi/atof and are then clamped, so "--runs x" parses as 0 and
// becomes 1.
Options parseOptions(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the next argument by advancing i, so the loop skips it; an option given last
        // with no value fails.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                fail(a + " needs a value");
            return argv[++i];
        };
        if (a == "--runs")
            o.runs = std::max(1, std::atoi(value().c_str()));
        else if (a == "--idle-seconds")
            o.idleSeconds = std::max(0.0, std::atof(value().c_str()));
        else if (a == "--settle-ms")
            o.settleMs = std::max(0, std::atoi(value().c_str()));
        else if (a == "--timeout")
            o.timeoutSeconds = std::max(1, std::atoi(value().c_str()));
        else if (a == "--no-warm-up")
            o.warmUp = false;
        else if (a == "--verbose")
            o.verbose = true;
        else if (a == "--jotbox")
            o.jotbox = QString::fromStdString(value());
        else if (a == "--floor")
            o.floor = QString::fromStdString(value());
        else if (a == "--keep")
            o.keep = QString::fromStdString(value());
        else if (a == "--case") {
            const std::string v = value();
            const auto colon = v.find(':');
            // Without a colon the opening count is 0: "500" gives 500:0 and "10000:50" gives
            // 10000:50. A non-numeric part reads as 0.
            Case c{std::atoi(v.substr(0, colon).c_str()),
                   colon == std::string::npos ? 0 : std::atoi(v.substr(colon + 1).c_str())};
            if (c.stored < 0 || c.opening < 0 || c.opening > c.stored)
                fail("--case wants N:K with 0 <= K <= N");
            o.cases.push_back(c);
        } else if (a == "--help" || a == "-h") {
            usage();
            std::exit(0);
        } else {
            usage();
            fail("unknown option " + a);
        }
    }
    // The defaults apply only when no --case was given; any --case replaces all of them.
    if (o.cases.empty())
        o.cases = {{10000, 0}, {10000, 50}, {500, 500}};
    return o;
}

// ---- the X session ----

class Session
{
public:
    // The script is run with "start" and the state folder; it is expected to leave an env file
    // there whose DISPLAY= line names the new server, e.g. "DISPLAY=:99" gives ":99". No display
    // means the whole benchmark stops.
    Session(QString script, QString state) : m_script(std::move(script)), m_state(std::move(state))
    {
        if (run("start") != 0)
            fail("the X session did not start (see " + m_state.toStdString() + ")");
        QFile env(QDir(m_state).filePath(QStringLiteral("env")));
        if (env.open(QIODevice::ReadOnly))
            for (const QByteArray& line : env.readAll().split('\n'))
                if (line.startsWith("DISPLAY="))
                    m_display = line.mid(8).trimmed().toStdString();
        if (m_display.empty())
            fail("the X session gave no display");
    }
    // Stops the session with the same script; its exit status is not looked at.
    ~Session() { run("stop"); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const std::string& display() const { return m_display; }

private:
    // Runs the script with the command and state folder as its arguments and waits for it. Returns
    // the exit status, or -1 when the spawn fails or the script was ended by a signal.
    int run(const char* command)
    {
        const std::string script = m_script.toStdString(), state = m_state.toStdString();
        pid_t pid = 0;
        char* args[] = {const_cast<char*>(script.c_str()), const_cast<char*>(command),
                        const_cast<char*>(state.c_str()), nullptr};
        // Its chatter goes to standard error: standard output holds the table.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // File descriptor 1 of the script becomes a copy of 2, so whatever it prints lands on
        // standard error.
        posix_spawn_file_actions_adddup2(&actions, 2, 1);
        const int rc = posix_spawn(&pid, script.c_str(), &actions, nullptr, args, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    QString m_script, m_state;
    std::string m_display;
};

// ---- watching the X server ----

// What the watcher saw of one started program.
struct Shown
{
    std::optional<double> trayMs;  // its icon mapped inside the tray host
    std::vector<double> windowsMs; // each other top-level window it mapped
};

// Holds one X connection with substructure events selected on the root, so every window made or
// mapped directly on the root is reported. Each watch call follows one program, which it
// recognises by the process id in the _NET_WM_PID property.
class MapWatcher
{
public:
    explicit MapWatcher(const std::string& display, bool verbose) : m_verbose(verbose)
    {
        m_c = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(m_c))
            fail("cannot connect to display " + display);
        // Only the first screen's root is watched.
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        // Interned once; pidOf asks every window for this property.
        m_pidAtom = atom("_NET_WM_PID");
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        // The checked request waits for the server's answer, so the root's event mask is in place
        // before the first program is started. Any error reply is freed without being looked at.
        std::free(xcb_request_check(
            m_c, xcb_change_window_attributes_checked(m_c, m_root, XCB_CW_EVENT_MASK, &mask)));
    }
    ~MapWatcher() { xcb_disconnect(m_c); }
    MapWatcher(const MapWatcher&) = delete;
    MapWatcher& operator=(const MapWatcher&) = delete;

    // Follows the program until its tray icon (when wanted) and `windows` of
    // its windows are shown, or the deadline passes.
    Shown watch(pid_t pid, Clock::time_point t0, bool wantTray, int windows,
                Clock::time_point deadline)
    {
        // Events are taken one at a time, with waits of at most 50 ms. This keeps the deadline and
        // the tray scan checked often even when the server is quiet.
        Shown shown;
        // Cleared for each program, so a window id that X reuses from an earlier run is counted
        // again.
        m_seen.clear();
        auto done = [&] {
            // When no tray is wanted and windows is 0, this is true at once and an empty Shown
            // comes back. With a tray wanted and windows 0, as in an N:0 case, only the icon is
            // waited for.
            return (!wantTray || shown.trayMs) && int(shown.windowsMs.size()) >= windows;
        };
        // Starting the clock here puts the first tray scan at least 100 ms after the watch begins.
        auto lastTrayScan = Clock::now();
        while (!done() && Clock::now() < deadline) {
            xcb_generic_event_t* e = nextEvent(50);
            // The time is taken when the event is read, not when the server sent it, so each
            // figure includes the watcher's own delay in getting to it.
            const auto now = Clock::now();
            if (e) {
                handle(e, pid, t0, now, shown);
                std::free(e);
            }
            // The icon's own map is seen through the mask set when it was
            // made; should that have come too late, a look into the tray
            // host finds it (later by at most the scan's period).
            if (wantTray && !shown.trayMs && now - lastTrayScan > std::chrono::milliseconds(100)) {
                lastTrayScan = now;
                scanTray(pid, t0, shown);
            }
        }
        return shown;
    }

    // Reads and drops events until the time is up (keeps the queue short).
    void drainUntil(Clock::time_point until)
    {
        while (Clock::now() < until) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (xcb_generic_event_t* e = nextEvent(int(std::clamp<long long>(left, 1, 200))))
                std::free(e);
        }
    }

private:
    // Returns an already queued event if there is one. Otherwise it waits on the socket up to the
    // timeout and tries once more, so null means nothing came in time. A broken connection is
    // fatal.
    xcb_generic_event_t* nextEvent(int timeoutMs)
    {
        if (xcb_generic_event_t* e = xcb_poll_for_event(m_c))
            return e;
        pollfd p{xcb_get_file_descriptor(m_c), POLLIN, 0};
        ::poll(&p, 1, timeoutMs);
        if (xcb_connection_has_error(m_c))
            fail("lost the X connection");
        return xcb_poll_for_event(m_c);
    }

    void handle(xcb_generic_event_t* e, pid_t pid, Clock::time_point t0, Clock::time_point now,
                Shown& shown)
    {
        // The top bit marks events sent with SendEvent; masking it off lets those match the same
        // cases.
        switch (e->response_type & ~0x80) {
        case XCB_CREATE_NOTIFY: {
            // Every window made on the root is followed wherever it is put
            // (into a window manager's frame, into the tray host).
            const auto* c = reinterpret_cast<xcb_create_notify_event_t*>(e);
            const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            // Selecting StructureNotify on the new window makes its own MapNotify arrive even
            // after a window manager or the tray host has reparented it away from the root.
            xcb_change_window_attributes(m_c, c->window, XCB_CW_EVENT_MASK, &mask);
            // Flushed at once, so the mask reaches the server before the window can be mapped.
            xcb_flush(m_c);
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
            std::vector<xcb_window_t> candidates;
            // A window that carries the pid itself is taken directly. Otherwise, a map reported
            // through the root can be a frame whose program window was mapped earlier and only now
            // becomes viewable, so the frame's subtree is searched three levels deep.
            if (pidOf(m->window) == pid)
                candidates.push_back(m->window);
            else if (m->event == m_root) // a frame: the program's window is inside
                ownedBelow(m->window, pid, 3, candidates);
            for (xcb_window_t w : candidates)
                record(w, t0, now, shown);
            break;
        }
        default:
            break;
        }
    }

    void record(xcb_window_t w, Clock::time_point t0, Clock::time_point now, Shown& shown)
    {
        // A window counts only while viewable, that is, with itself and every ancestor mapped. A
        // note mapped inside a frame that is still unmapped is therefore picked up later, through
        // the frame's map.
        if (m_seen.count(w) || !viewable(w))
            return;
        m_seen.insert(w);
        const double ms = msSince(t0, now);
        const bool tray = inTrayHost(w);
        // Only the first window found inside the tray host becomes the tray time; a later one is
        // marked seen but counted nowhere.
        if (tray && !shown.trayMs)
            shown.trayMs = ms;
        else if (!tray)
            shown.windowsMs.push_back(ms);
        if (m_verbose)
            std::fprintf(stderr, "  %8.1f ms  %s 0x%x %s\n", ms, tray ? "tray icon" : "window   ",
                         unsigned(w), describe(w).c_str());
    }

    // Looks for tray host windows up to three levels below the root, then for the program's
    // windows up to six levels inside each host. All found windows share one timestamp.
    void scanTray(pid_t pid, Clock::time_point t0, Shown& shown)
    {
        std::vector<xcb_window_t> hosts, owned;
        trayHostsBelow(m_root, 3, hosts);
        for (xcb_window_t h : hosts)
            ownedBelow(h, pid, 6, owned);
        const auto now = Clock::now();
        for (xcb_window_t w : owned)
            record(w, t0, now, shown);
    }

    // The tray host's panel, at the top or inside a window manager's frame.
    void trayHostsBelow(xcb_window_t w, int depth, std::vector<xcb_window_t>& out)
    {
        if (depth == 0)
            return;
        for (xcb_window_t k : children(w)) {
            if (isTrayHost(k))
                out.push_back(k);
            else
                trayHostsBelow(k, depth - 1, out);
        }
    }

    std::vector<xcb_window_t> children(xcb_window_t w)
    {
        // A synchronous round trip; a window that has gone meanwhile gives no reply and so no
        // children.
        auto* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, w), nullptr);
        if (!tree)
            return {};
        const xcb_window_t* kids = xcb_query_tree_children(tree);
        std::vector<xcb_window_t> out(kids, kids + xcb_query_tree_children_length(tree));
        std::free(tree);
        return out;
    }

    // The descent stops at the first window carrying the pid, so windows of the same program
    // nested inside it are not added.
    void ownedBelow(xcb_window_t w, pid_t pid, int depth, std::vector<xcb_window_t>& out)
    {
        if (depth == 0)
            return;
        for (xcb_window_t k : children(w)) {
            if (pidOf(k) == pid)
                out.push_back(k);
            else
                ownedBelow(k, pid, depth - 1, out);
        }
    }

    bool viewable(xcb_window_t w)
    {
        // A window that no longer exists gives no reply and counts as not viewable.
        auto* a = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr);
        const bool v = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return v;
    }

    // Whether the window sits inside the tray host's panel (which the window
    // manager may have put into a frame of its own).
    bool inTrayHost(xcb_window_t w)
    {
        // Walks up at most 16 parents and stops at the root. The first ancestor that is a tray
        // host answers yes.
        for (int guard = 0; guard < 16; ++guard) {
            auto* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, w), nullptr);
            if (!tree)
                return false;
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == m_root || parent == XCB_NONE)
                return false;
            if (isTrayHost(parent))
                return true;
            w = parent;
        }
        return false;
    }

    bool isTrayHost(xcb_window_t w)
    {
        // Matched on a substring of WM_CLASS; property() has turned the NULs into spaces, so
        // either the instance part or the class part can match.
        return property(w, XCB_ATOM_WM_CLASS).find("trayer") != std::string::npos;
    }

    // Reads one 32-bit CARDINAL. Gives -1 when the property is missing, of another format or
    // empty, and -1 never matches a spawned child's pid.
    long pidOf(xcb_window_t w)
    {
        auto* r = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, w, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        long pid = -1;
        if (r && r->format == 32 && xcb_get_property_value_length(r) >= 4)
            pid = long(*static_cast<const uint32_t*>(xcb_get_property_value(r)));
        std::free(r);
        return pid;
    }

    // Reads at most 256 four-byte units, 1024 bytes, and only 8-bit properties. Embedded NULs
    // become spaces, so a WM_CLASS of "name\0Class\0" reads as "name Class ".
    std::string property(xcb_window_t w, xcb_atom_t a)
    {
        auto* r = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, w, a, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        std::string s;
        if (r && r->format == 8) {
            s.assign(static_cast<const char*>(xcb_get_property_value(r)),
                     std::size_t(xcb_get_property_value_length(r)));
            std::replace(s.begin(), s.end(), '\0', ' ');
        }
        std::free(r);
        return s;
    }

    // Used only for the verbose listing. Gives "?" as the size when the geometry can't be read.
    std::string describe(xcb_window_t w)
    {
        auto* g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr);
        std::string size = g ? std::to_string(g->width) + "x" + std::to_string(g->height) : "?";
        std::free(g);
        return "[" + property(w, XCB_ATOM_WM_CLASS) + "] \"" + property(w, XCB_ATOM_WM_NAME) +
               "\" " + size;
    }

    xcb_atom_t atom(const char* name)
    {
        // With only_if_exists set to 0, the server creates the atom when it does not yet exist.
        auto* r = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
    bool m_verbose = false;
    // Windows already recorded during the current watch, so the same window reported both through
    // its own mask and through a frame or scan counts once.
    std::set<xcb_window_t> m_seen;
};

// ---- the process under measure ----

struct Switches
{
    long long voluntary = 0, involuntary = 0;
};

struct CpuSample
{
    long long ticks = 0;             // user + system, all threads, dead ones too
    std::map<int, Switches> threads; // context switches by thread id
};

// Switches from a to b: each thread's own, counted from nothing for threads
// born meanwhile. A thread that ended meanwhile is missed (its status file is
// gone), so the figure is a floor; an idle program keeps its threads.
Switches switchesBetween(const CpuSample& a, const CpuSample& b)
{
    // Worked case: thread 7 with 10/2 at a and 16/3 at b adds 6/1; thread 9, new at b with 4/0,
    // adds 4/0.
    Switches d;
    for (const auto& [tid, now] : b.threads) {
        const auto before = a.threads.find(tid);
        const Switches then = before == a.threads.end() ? Switches{} : before->second;
        d.voluntary += now.voluntary - then.voluntary;
        d.involuntary += now.involuntary - then.involuntary;
    }
    return d;
}

// Parses a line such as "VmRSS:   123456 kB" into 123456. Gives -1 when the process is gone or the
// line is absent; the negative megabytes that follow are then left out by median.
long long rssKb(pid_t pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

CpuSample cpuSample(pid_t pid)
{
    CpuSample s;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray all = stat.readAll();
        // Fields after the command name: state is the first, utime the 12th.
        const QList<QByteArray> f = all.mid(all.lastIndexOf(')') + 2).split(' ');
        // Stays 0 when the stat file can't be opened.
        s.ticks = f.value(11).toLongLong() + f.value(12).toLongLong();
    }
    // The status file counts the switches of one thread only.
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    // A thread that ends between the listing and the open is skipped by the continue below.
    for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(t + QStringLiteral("/status")));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        Switches& sw = s.threads[t.toInt()];
        for (const QByteArray& line : f.readAll().split('\n')) {
            // The offsets are the lengths of the two prefixes: 24 characters for the voluntary
            // line, 27 for the nonvoluntary one.
            if (line.startsWith("voluntary_ctxt_switches:"))
                sw.voluntary = line.mid(24).trimmed().toLongLong();
            else if (line.startsWith("nonvoluntary_ctxt_switches:"))
                sw.involuntary = line.mid(27).trimmed().toLongLong();
        }
    }
    return s;
}

// Spawns one program under measure and stops it when destroyed, so each run's program is gone
// before the next run resets the home.
class Child
{
public:
    Child(const std::string& program, const std::vector<std::string>& args,
          const std::map<std::string, std::string>& env, const std::string& log)
    {
        // The parent's environment goes into a sorted map, is trimmed, then overridden key by key,
        // so each variable appears once. Where environ holds a key twice, the later value wins.
        std::map<std::string, std::string> all;
        for (char** e = environ; *e; ++e) {
            const std::string kv = *e;
            const auto eq = kv.find('=');
            if (eq != std::string::npos)
                all[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        all.erase("PINWELL_TEST_HOOKS"); // a user's start, not a test's
        for (const auto& [k, v] : env)
            all[k] = v;
        for (const auto& [k, v] : all)
            m_env.push_back(k + "=" + v);
        std::vector<char*> envp, argv{const_cast<char*>(program.c_str())};
        for (std::string& s : m_env)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        m_args = args;
        for (std::string& s : m_args)
            argv.push_back(s.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard input reads from /dev/null.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // The log is appended to across all runs of a case and created with mode 0600 on first
        // use.
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0600);
        // Done after the open of descriptor 1, so standard error goes to the same log.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // Taken just before the spawn, so the spawn's own cost counts toward every start figure.
        started = Clock::now();
        const int rc =
            posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns an errno value rather than setting errno, hence strerror(rc).
        if (rc != 0)
            fail("cannot start " + program + ": " + std::strerror(rc));
    }
    ~Child() { stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return m_pid; }
    // Reaps the child when it has exited and zeroes the pid, so a later stop() does nothing.
    bool running()
    {
        if (m_pid <= 0)
            return false;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = 0;
            return false;
        }
        return true;
    }
    // Asks it to end, as the session's end does; kills it when it will not.
    void stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        const auto until = Clock::now() + std::chrono::seconds(15);
        int status = 0;
        while (Clock::now() < until) {
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = 0;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
        m_pid = 0;
    }

    // measure uses this as t0 for every time figure and as the base of the start deadline.
    Clock::time_point started;

private:
    pid_t m_pid = 0;
    std::vector<std::string> m_env, m_args;
};

// ---- the notes ----

QByteArray noteText(int i)
{
    // Every note's text depends on its index alone, so each run's files are the same.
    static const char* words[] = {"call",   "Anna",   "about", "the",     "meeting",  "on",
                                  "Friday", "buy",    "milk",  "invoice", "42",       "and",
                                  "check",  "prices", "for",   "tickets", "remember", "to"};
    // Each text starts with a "Note i" line ending in CRLF.
    QByteArray text = "Note " + QByteArray::number(i) + "\r\n";
    // Worked case: i = 1 gives 80 + 7919 % 1200 = 80 + 719 = 799 bytes. The loop below may
    // overshoot that by one word.
    const int length = 80 + (i * 7919) % 1200; // 80 to 1280 bytes
    // Starting at word i makes neighbouring notes begin with different words; every eleventh word,
    // where w % 11 == 10, ends a CRLF line instead of taking a space.
    for (int w = i; text.size() < length; ++w) {
        text += words[w % int(std::size(words))];
        text += (w % 11 == 10) ? "\r\n" : " ";
    }
    return text;
}

// A user's notes: all of one user, a few filed, some opening on the tray
// command, K spread through the file opening at start, each with the place
// and size it was left at.
void writeNotes(const QString& dataDir, int stored, int opening)
{
    // The table work runs on its own thread and is joined at once, so the caller blocks until the
    // data file is flushed and closed. Capturing by reference is sound because of the join.
    std::thread([&] {
        StickyTable t(dataDir);
        CHECKED(t.open());
        CHECKED(t.beginBatch());
        // Spreads the opening notes evenly. 10000:50 gives step 200, which marks i = 0, 200, …,
        // 9800; 500:500 gives step 1; 10:3 gives step 3, which marks 0, 3 and 6, and opened then
        // stops 9. With opening 0 the step is 0, and the opening > 0 test below keeps i % step
        // from being evaluated.
        const int step = opening > 0 ? std::max(1, stored / opening) : 0;
        int opened = 0;
        for (int i = 0; i < stored; ++i) {
            const bool opensAtStart = opening > 0 && i % step == 0 && opened < opening;
            opened += opensAtStart ? 1 : 0;
            t.clear();
            t.rec.ENTRYPER = QStringLiteral("TST");
            // The entry date goes up by one every 500 notes, and the time goes up by 1000 within
            // each block of 500.
            t.rec.ENTRYDATE = 80000 + i / 500;
            t.rec.ENTRYTIME = 100 + (i % 500) * 1000;
            t.rec.CHANGEDATE = t.rec.ENTRYDATE + 3;
            t.rec.CHANGETIME = t.rec.ENTRYTIME;
            t.rec.USECOLOR = quint8(1 + i % 7);
            t.rec.SUBJECT = i % 3 == 0 ? QStringLiteral("Work") : QStringLiteral("Home");
            t.rec.TITLEBAR = QStringLiteral("Note %1").arg(i);
            // Every tenth note is filed, but never one that opens at start.
            t.rec.FILED = !opensAtStart && i % 10 == 9 ? 1 : 0;
            // 2 marks exactly the notes chosen above; of the rest, every fifth gets 1 and the
            // others 0.
            t.rec.SKIPONOPEN = opensAtStart ? 2 : quint8(i % 5 == 0 ? 1 : 0);
            // The same cascade as QtFloor's windows: i = 41 gives x = 20 + 1·24 = 44 and y = 20 +
            // 16·28 = 468.
            t.rec.FILENAME = notes::packFileName(
                QRect(20 + (i % 40) * 24, 20 + (i % 25) * 28, 250, 250), QString());
            t.rec.NOTETEXT = noteText(i);
            CHECKED(t.add());
        }
        // Written out once after the whole batch.
        CHECKED(t.flush());
        t.close();
    }).join();
}

// Copies files and folders recursively, hidden ones included. QFile::copy does not overwrite, so
// reset clears the targets before copying, and any failed copy is fatal.
void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    const QDir src(from);
    for (const QFileInfo& fi :
         src.entryInfoList(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(fi.fileName());
        if (fi.isDir())
            copyTree(fi.filePath(), target);
        else if (!QFile::copy(fi.filePath(), target))
            fail("cannot copy " + fi.filePath().toStdString());
    }
}

// One case's home: the pristine settings and notes, and the folders a run
// starts with.
class Home
{
public:
    // The pristine copy is removed and rebuilt whenever a Home is made, so a folder kept from an
    // earlier --keep run is not reused. The timing printed in main covers this whole build.
    Home(const QString& root, const Case& c) : m_root(root)
    {
        const QString pristine = path("pristine");
        QDir(pristine).removeRecursively();
        const QString data = QDir(pristine).filePath(QStringLiteral("data/Pinwell"));
        QDir().mkpath(data);
        platform::SettingsStore settings(
            QDir(pristine).filePath(QStringLiteral("config/Hollin/Pinwell.conf")));
        settings.write(QString(), QStringLiteral("UserID"), QStringLiteral("TST"));
        settings.write(QString(), QStringLiteral("FirstTimeUse"), QStringLiteral("1"));
        writeNotes(data, c.stored, c.opening);
    }

    // Every folder of the home sits directly under m_root.
    QString path(const char* sub) const { return QDir(m_root).filePath(QString::fromLatin1(sub)); }

    // Settings, notes and runtime folder as they were; the cache stays warm.
    void reset() const
    {
        // The cache and state folders are not removed, so what a program stores there carries over
        // from run to run.
        for (const char* sub : {"config", "data", "runtime"})
            QDir(path(sub)).removeRecursively();
        copyTree(QDir(path("pristine")).filePath(QStringLiteral("config")), path("config"));
        copyTree(QDir(path("pristine")).filePath(QStringLiteral("data")), path("data"));
        for (const char* sub : {"runtime", "cache", "state"}) {
            QDir().mkpath(path(sub));
            // Owner-only access, mode 0700, as the XDG rules ask of the runtime directory.
            QFile::setPermissions(path(sub), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner);
        }
    }

    // These keys override the inherited environment in Child, so each program sees only this home
    // and the private display.
    std::map<std::string, std::string> environment(const std::string& display) const
    {
        auto s = [this](const char* sub) { return path(sub).toStdString(); };
        return {{"HOME", m_root.toStdString()},
                {"XDG_CONFIG_HOME", s("config")},
                {"XDG_DATA_HOME", s("data")},
                {"XDG_CACHE_HOME", s("cache")},
                {"XDG_STATE_HOME", s("state")},
                {"XDG_RUNTIME_DIR", s("runtime")},
                {"DISPLAY", display},
                {"QT_QPA_PLATFORM", "xcb"},
                // The tray through XEmbed, as the tray host offers it.
                {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}};
    }

private:
    QString m_root;
};

// ---- runs and figures ----

struct RunFigures
{
    bool ok = false;
    // -1 marks a figure that was not measured; median drops such values and number prints them as
    // "failed".
    double trayMs = -1, windowsMs = -1;
    double rssMb = -1, cpuPercent = -1, wakeupsPerSecond = -1, involuntaryPerSecond = -1;
};

// Each run goes in this order: reset the home, spawn, wait for the windows, let it settle, read
// memory, then sample while idle. The Child is destroyed at every return, which ends the program.
RunFigures measure(const Options& o, MapWatcher& watcher, const Home& home,
                   const std::string& display, const std::string& program,
                   const std::vector<std::string>& args, bool tray, int windows,
                   const std::string& log)
{
    RunFigures f;
    home.reset();
    Child child(program, args, home.environment(display), log);
    if (o.verbose) // on the clock a program's own CLOCK_MONOTONIC traces use
        std::fprintf(
            stderr, "  started pid %d at %.3f ms\n", int(child.pid()),
            std::chrono::duration<double, std::milli>(child.started.time_since_epoch()).count());
    const Shown shown = watcher.watch(child.pid(), child.started, tray, windows,
                                      child.started + std::chrono::seconds(o.timeoutSeconds));
    // A timed-out start returns with ok false and every figure at -1.
    if ((tray && !shown.trayMs) || int(shown.windowsMs.size()) < windows) {
        std::fprintf(stderr, "StartBench: %s showed %s%zu of %d windows in %d s (log: %s)\n",
                     program.c_str(), tray && !shown.trayMs ? "no tray icon and " : "",
                     shown.windowsMs.size(), windows, o.timeoutSeconds, log.c_str());
        return f;
    }
    if (tray)
        f.trayMs = *shown.trayMs;
    if (windows > 0)
        f.windowsMs = shown.windowsMs[std::size_t(windows) - 1];
    watcher.drainUntil(Clock::now() + std::chrono::milliseconds(o.settleMs));
    // A program that died while settling keeps memory and idle figures at -1.
    if (!child.running())
        return f;
    f.rssMb = double(rssKb(child.pid())) / 1024.0;
    if (o.idleSeconds > 0) {
        const CpuSample a = cpuSample(child.pid());
        const auto ta = Clock::now();
        watcher.drainUntil(ta + std::chrono::milliseconds(long(o.idleSeconds * 1000)));
        const CpuSample b = cpuSample(child.pid());
        const double seconds = msSince(ta, Clock::now()) / 1000.0;
        // Worked case: 30 ticks over 30 s at 100 ticks a second is 0.3 s of CPU in 30 s, which
        // gives 1.0 percent of one core.
        f.cpuPercent = 100.0 * double(b.ticks - a.ticks) / double(sysconf(_SC_CLK_TCK)) / seconds;
        const Switches d = switchesBetween(a, b);
        // Voluntary switches, where a thread gave up the CPU to wait, are counted as wake-ups.
        f.wakeupsPerSecond = double(d.voluntary) / seconds;
        f.involuntaryPerSecond = double(d.involuntary) / seconds;
    }
    // A run counts as good only if the program is still alive after the idle sample.
    f.ok = child.running();
    return f;
}

// The machine's other work shows in every figure: the table says how much
// there was.
std::string loadAverage()
{
    // The first three fields are the 1-, 5- and 15-minute load averages; "?" when the file can't
    // be read.
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return "?";
    const QList<QByteArray> parts = f.readAll().split(' ');
    return (parts.value(0) + " " + parts.value(1) + " " + parts.value(2)).toStdString();
}

double median(std::vector<double> v)
{
    // Negative values mark failures and are dropped first. {300, -1, 100, 200} gives 200; {100,
    // 200, 300, 400} gives 250; nothing left gives -1.
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Summary
{
    std::vector<RunFigures> runs;
    // The pointer to member picks which figure of every run goes into the median.
    double get(double RunFigures::*field) const
    {
        std::vector<double> v;
        for (const RunFigures& r : runs)
            v.push_back(r.*field);
        return median(v);
    }
    // Gives " (min-max)" with a leading space, rounded to whole numbers, e.g. " (791-812)" for
    // 812.4 and 790.6. Gives an empty string with fewer than two valid values.
    std::string spread(double RunFigures::*field) const
    {
        std::vector<double> v;
        for (const RunFigures& r : runs)
            if (r.*field >= 0)
                v.push_back(r.*field);
        if (v.size() < 2)
            return {};
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        char buf[64];
        std::snprintf(buf, sizeof buf, " (%.0f-%.0f)", *lo, *hi);
        return buf;
    }
};

Summary repeat(const Options& o, MapWatcher& watcher, const Home& home, const std::string& display,
               const std::string& program, const std::vector<std::string>& args, bool tray,
               int windows, const std::string& log, const char* name)
{
    Summary s;
    // The warm-up, when enabled, is an extra run before the counted ones, so --runs 5 starts the
    // program 6 times.
    const int total = o.runs + (o.warmUp ? 1 : 0);
    for (int i = 0; i < total; ++i) {
        const bool counted = !(o.warmUp && i == 0);
        std::fprintf(stderr, "  %s run %d/%d%s\n", name, i + 1, total, counted ? "" : " (warm-up)");
        RunFigures f = measure(o, watcher, home, display, program, args, tray, windows, log);
        if (!f.ok)
            std::fprintf(stderr, "  (run failed; see %s)\n", log.c_str());
        // Failed counted runs are kept; their -1 figures fall out of each median, and a figure
        // with no valid run at all prints as "failed".
        if (counted)
            s.runs.push_back(f);
    }
    return s;
}

std::string number(double v, const char* format)
{
    // Any negative value, the mark of a failed or unmeasured figure, prints as "failed".
    if (v < 0)
        return "failed";
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

std::string ratio(double a, double b)
{
    // Gives "-" when either side is missing; 900 against 300 gives "3.00x".
    if (a < 0 || b <= 0)
        return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2fx", a / b);
    return buf;
}

} // namespace

int main(int argc, char** argv)
{
    const Options o = parseOptions(argc, argv);
    // All three programs must exist and be executable before anything is built or started.
    for (const QString& p : {o.jotbox, o.floor, o.session})
        if (!QFileInfo(p).isExecutable())
            fail(p.toStdString() + " is not there (build jotbox, pinwell_assets and QtFloor)");

    // The temporary folder is made even with --keep and is removed when main returns; with --keep
    // it is simply not used.
    QTemporaryDir temp;
    const QString root = o.keep.isEmpty() ? temp.path() : o.keep;
    QDir().mkpath(root);
    const std::string loadBefore = loadAverage();
    // The watcher is made after the session, since it needs the display, and so it is destroyed
    // first: it disconnects before the session is stopped.
    Session session(o.session, QDir(root).filePath(QStringLiteral("x-session")));
    MapWatcher watcher(session.display(), o.verbose);
    std::fprintf(stderr, "StartBench: display %s, homes in %s\n", session.display().c_str(),
                 qPrintable(root));

    std::vector<std::string> table;
    auto row = [&](const std::string& figure, const std::string& jot, const std::string& floor,
                   const std::string& r) {
        // Each row is one line of a Markdown table, printed after all cases have run.
        table.push_back("| " + figure + " | " + jot + " | " + floor + " | " + r + " |");
    };
    for (const Case& c : o.cases) {
        const QString caseRoot =
            QDir(root).filePath(QStringLiteral("home-%1-%2").arg(c.stored).arg(c.opening));
        std::fprintf(stderr, "case: %d notes stored, %d opening\n", c.stored, c.opening);
        const auto made = Clock::now();
        const Home home(caseRoot, c);
        std::fprintf(stderr, "  data file made in %.0f ms\n", msSince(made, Clock::now()));
        const std::string jotLog =
            QDir(caseRoot).filePath(QStringLiteral("jotbox.log")).toStdString();
        const std::string floorLog =
            QDir(caseRoot).filePath(QStringLiteral("floor.log")).toStdString();

        // Started with no arguments; it must show its tray icon and all opening notes. With K = 0
        // only the icon is awaited.
        const Summary jot = repeat(o, watcher, home, session.display(), o.jotbox.toStdString(), {},
                                   true, c.opening, jotLog, "jotbox");
        // QtFloor refuses N < 1, so an N:0 case compares against one window.
        const int floorWindows = std::max(1, c.opening);
        const Summary floor =
            repeat(o, watcher, home, session.display(), o.floor.toStdString(),
                   {std::to_string(floorWindows)}, false, floorWindows, floorLog, "QtFloor");

        char where[96];
        std::snprintf(where, sizeof where, "%d notes stored, %d opening", c.stored, c.opening);
        const std::string floorShown = std::to_string(floorWindows) +
                                       (floorWindows == 1 ? " window shown: " : " windows shown: ");
        // The floor's last-window time is the comparison for both the tray row and the notes row.
        const double floorMs = floor.get(&RunFigures::windowsMs);
        row(std::string("start to tray icon shown, ") + where,
            number(jot.get(&RunFigures::trayMs), "%.0f ms") + jot.spread(&RunFigures::trayMs),
            floorShown + number(floorMs, "%.0f ms") + floor.spread(&RunFigures::windowsMs),
            ratio(jot.get(&RunFigures::trayMs), floorMs));
        if (c.opening > 0)
            row(std::string("start to all ") + std::to_string(c.opening) + " notes shown, " + where,
                number(jot.get(&RunFigures::windowsMs), "%.0f ms") +
                    jot.spread(&RunFigures::windowsMs),
                floorShown + number(floorMs, "%.0f ms") + floor.spread(&RunFigures::windowsMs),
                ratio(jot.get(&RunFigures::windowsMs), floorMs));
        row(std::string("resident memory, ") + where,
            number(jot.get(&RunFigures::rssMb), "%.1f MB"),
            number(floor.get(&RunFigures::rssMb), "%.1f MB"),
            ratio(jot.get(&RunFigures::rssMb), floor.get(&RunFigures::rssMb)));
        if (o.idleSeconds > 0) {
            char idle[160];
            std::snprintf(idle, sizeof idle, "idle CPU, %s, %.0f s", where, o.idleSeconds);
            row(idle, number(jot.get(&RunFigures::cpuPercent), "%.2f %% of a core"),
                number(floor.get(&RunFigures::cpuPercent), "%.2f %%"), "-");
            row(std::string("wake-ups a second (voluntary / involuntary switches), ") + where,
                number(jot.get(&RunFigures::wakeupsPerSecond), "%.1f") + " / " +
                    number(jot.get(&RunFigures::involuntaryPerSecond), "%.1f"),
                number(floor.get(&RunFigures::wakeupsPerSecond), "%.1f") + " / " +
                    number(floor.get(&RunFigures::involuntaryPerSecond), "%.1f"),
                "-");
        }
    }

    // The table and its heading go to standard output only after every case has run, so progress
    // on standard error never mixes into it.
    std::printf("StartBench: median of %d run(s)%s, min-max in brackets; idle sampled %.0f s; "
                "load average %s at the start, %s at the end\n",
                o.runs, o.warmUp ? " after one warm-up" : "", o.idleSeconds, loadBefore.c_str(),
                loadAverage().c_str());
    std::printf("| figure | jotbox | bare Qt floor, same run | ratio |\n|---|---|---|---|\n");
    for (const std::string& line : table)
        std::printf("%s\n", line.c_str());
    if (!o.keep.isEmpty())
        std::fprintf(stderr, "homes and logs left in %s\n", qPrintable(root));
    return 0;
}
