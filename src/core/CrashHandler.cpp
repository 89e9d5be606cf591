#include "core/CrashHandler.h"

#include "core/CrashReport.h"
#include "core/CrashReportFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

extern char** environ;

// Everything below that runs inside the signal handler keeps to calls that
// are safe there: no allocation, no locks, no stdio, no Qt. The handler may
// run while the faulting thread holds the allocator's lock, so anything that
// allocates could hang the process instead of reporting.

namespace pinwell {

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT, SIGSYS};

constexpr std::size_t kPathCapacity = 4096;
constexpr std::size_t kTextCapacity = 256;

// Filled in by installCrashHandler, read by the handler.
struct HandlerState
{
    char programPath[kPathCapacity] = {};
    char reportDirectory[kPathCapacity] = {};
    char osVersion[kTextCapacity] = {};
    char libVersion[kTextCapacity] = {};
    char exeVersion[kTextCapacity] = {};
    // Built at the fault, since the process id is part of the name.
    char reportPath[kPathCapacity + 64] = {};
    char report[MaxCrashReportLength + 1] = {};
};

HandlerState g_state;
// The folder reports are kept in, two buffers so that a change on the main
// thread never leaves the handler reading half a path; -1 while none is set.
char g_keepFolder[2][kPathCapacity] = {};
std::atomic<int> g_keepSlot{-1};
char g_windowText[CrashContext::WindowTextSize] = {};
char g_keptSwitch[] = "--kept";
// How far to close descriptors where close_range is missing; sysconf is not
// safe in a signal handler, so it is asked at installation.
int g_openFilesLimit = 1024;
char g_crashReportSwitch[] = "--crash-report";

// The thread (kernel id) that is writing a report, 0 while none is.
std::atomic<long> g_reportingThread{0};
static_assert(std::atomic<long>::is_always_lock_free);

// The lowest address of the thread's stack, so that a fault in the guard
// region below it counts as a stack overflow even after a large frame.
thread_local std::uintptr_t t_stackLow = 0;

// The alternate signal stack of one thread, released when the thread ends.
struct AlternateStack
{
    void* base = nullptr;
    std::size_t size = 0;

    ~AlternateStack()
    {
        if (base == nullptr)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(base, size);
    }
};
thread_local AlternateStack t_alternateStack;

// A frame that overruns the stack faults within this distance of the stack
// pointer: a call pushes just below it, a new frame is written just above.
constexpr std::uintptr_t kStackPointerReach = 64 * 1024;
// The kernel keeps a gap of this size below a growing stack.
constexpr std::uintptr_t kGuardGap = 1024 * 1024;

bool copyText(char* out, std::size_t capacity, const QByteArray& text)
{
    if (static_cast<std::size_t>(text.size()) >= capacity)
        return false;
    std::memcpy(out, text.constData(), static_cast<std::size_t>(text.size()));
    out[text.size()] = '\0';
    return true;
}

// One line of printable text of at most capacity - 1 bytes, cut on a
// character boundary.
void copyLine(char* out, std::size_t capacity, const QString& text)
{
    QString line = text.simplified();
    QByteArray bytes = line.toUtf8();
    while (static_cast<std::size_t>(bytes.size()) >= capacity) {
        line.chop(1);
        bytes = line.toUtf8();
    }
    copyText(out, capacity, bytes);
}

QString operatingSystemText()
{
    QString text = QSysInfo::prettyProductName();
    struct utsname names
    {
    };
    if (uname(&names) == 0) {
        text +=
            QStringLiteral(", %1 %2 %3")
                .arg(QString::fromLocal8Bit(names.sysname), QString::fromLocal8Bit(names.release),
                     QString::fromLocal8Bit(names.machine));
    }
    return text;
}

// Small helpers for building text in the handler.
std::size_t append(char* out, std::size_t at, std::size_t capacity, const char* text)
{
    while (*text != '\0' && at + 1 < capacity)
        out[at++] = *text++;
    out[at] = '\0';
    return at;
}

std::size_t appendDecimal(char* out, std::size_t at, std::size_t capacity, unsigned long value)
{
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0 && at + 1 < capacity)
        out[at++] = digits[--n];
    out[at] = '\0';
    return at;
}

std::size_t appendTwoDigits(char* out, std::size_t at, std::size_t capacity, unsigned value)
{
    char digits[3] = {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10),
                      '\0'};
    return append(out, at, capacity, digits);
}

// "YYYYMMDD-HHMMSS" in UTC, from the clock alone: the C library's calendar
// functions take locks and read the time zone, neither allowed here.
std::size_t appendTimeStamp(char* out, std::size_t at, std::size_t capacity)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long seconds = now.tv_sec;
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = static_cast<long long>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);

    at = appendDecimal(out, at, capacity, static_cast<unsigned long>(year));
    at = appendTwoDigits(out, at, capacity, month);
    at = appendTwoDigits(out, at, capacity, day);
    at = append(out, at, capacity, "-");
    at = appendTwoDigits(out, at, capacity, static_cast<unsigned>(rest / 3600));
    at = appendTwoDigits(out, at, capacity, static_cast<unsigned>(rest / 60 % 60));
    return appendTwoDigits(out, at, capacity, static_cast<unsigned>(rest % 60));
}

void writeAll(int fd, const char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = write(fd, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
}

void writeError(const char* text)
{
    writeAll(STDERR_FILENO, text, std::strlen(text));
}

long currentThreadId()
{
    return static_cast<long>(syscall(SYS_gettid));
}

// The registers at the fault and the instruction that faulted. The report
// keeps its 32-bit names; on 64-bit processors they hold the whole registers.
void readRegisters(const void* context, FaultFacts& facts, std::uintptr_t& stackPointer)
{
    stackPointer = 0;
    if (context == nullptr)
        return;
    const auto* uc = static_cast<const ucontext_t*>(context);
    FaultRegisters& r = facts.registers;
#if defined(__x86_64__)
    const greg_t* g = uc->uc_mcontext.gregs;
    r.eax = static_cast<quint64>(g[REG_RAX]);
    r.ebx = static_cast<quint64>(g[REG_RBX]);
    r.ecx = static_cast<quint64>(g[REG_RCX]);
    r.edx = static_cast<quint64>(g[REG_RDX]);
    r.esi = static_cast<quint64>(g[REG_RSI]);
    r.edi = static_cast<quint64>(g[REG_RDI]);
    r.ebp = static_cast<quint64>(g[REG_RBP]);
    r.esp = static_cast<quint64>(g[REG_RSP]);
    r.eip = static_cast<quint64>(g[REG_RIP]);
    r.flags = static_cast<quint64>(g[REG_EFL]);
#elif defined(__i386__)
    const greg_t* g = uc->uc_mcontext.gregs;
    r.eax = static_cast<quint32>(g[REG_EAX]);
    r.ebx = static_cast<quint32>(g[REG_EBX]);
    r.ecx = static_cast<quint32>(g[REG_ECX]);
    r.edx = static_cast<quint32>(g[REG_EDX]);
    r.esi = static_cast<quint32>(g[REG_ESI]);
    r.edi = static_cast<quint32>(g[REG_EDI]);
    r.ebp = static_cast<quint32>(g[REG_EBP]);
    r.esp = static_cast<quint32>(g[REG_ESP]);
    r.eip = static_cast<quint32>(g[REG_EIP]);
    r.flags = static_cast<quint32>(g[REG_EFL]);
#elif defined(__aarch64__)
    // x0-x5 for the argument slots, the frame pointer x29, sp, pc and pstate.
    const auto& m = uc->uc_mcontext;
    r.eax = m.regs[0];
    r.ebx = m.regs[1];
    r.ecx = m.regs[2];
    r.edx = m.regs[3];
    r.esi = m.regs[4];
    r.edi = m.regs[5];
    r.ebp = m.regs[29];
    r.esp = m.sp;
    r.eip = m.pc;
    r.flags = m.pstate;
#else
    (void)uc;
    (void)r;
#endif
    facts.address = r.eip;
    stackPointer = static_cast<std::uintptr_t>(r.esp);
}

bool isStackOverflow(const siginfo_t* info, std::uintptr_t stackPointer)
{
    if (info == nullptr || info->si_code <= 0) // sent by a process, not a fault
        return false;
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (stackPointer != 0 && address + kStackPointerReach >= stackPointer &&
        address <= stackPointer + kStackPointerReach)
        return true;
    return t_stackLow != 0 && address < t_stackLow + kStackPointerReach &&
           address + kGuardGap >= t_stackLow;
}

// Ends the process the way the signal would have without our handler.
[[noreturn]] void dieByDefault(int signo)
{
    struct sigaction fallback
    {
    };
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signo, &fallback, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signo);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signo);
    _exit(128 + signo);
}

// A plain fork: glibc's fork() runs the at-fork handlers, which take the
// allocator's locks and would hang if the fault happened inside malloc.
pid_t forkWithoutHandlers()
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    return _Fork();
#else
    return static_cast<pid_t>(syscall(SYS_fork));
#endif
}

// In the window's process: a clean signal mask and only the standard streams,
// so no database file or instance lock of the dying process stays open in it.
[[noreturn]] void execCrashWindow(bool kept)
{
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
#if defined(SYS_close_range)
    if (syscall(SYS_close_range, 3u, ~0u, 0u) != 0)
#endif
    {
        for (int fd = 3; fd < g_openFilesLimit; ++fd)
            close(fd);
    }
    char* argv[] = {g_state.programPath, g_crashReportSwitch, g_state.reportPath,
                    kept ? g_keptSwitch : nullptr, nullptr};
    execve(g_state.programPath, argv, environ);
    _exit(127);
}

void onFault(int signo, siginfo_t* info, void* context)
{
    const long self = currentThreadId();
    long expected = 0;
    if (!g_reportingThread.compare_exchange_strong(expected, self)) {
        if (expected == self)
            dieByDefault(signo); // faulted while reporting
        for (;;)
            pause(); // the thread that is reporting ends the process
    }

    FaultFacts facts;
    std::uintptr_t stackPointer = 0;
    readRegisters(context, facts, stackPointer);
    if (facts.address == 0 && info != nullptr && info->si_code > 0)
        facts.address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    facts.code = faultCodeFor(signo, info != nullptr ? info->si_code : 0,
                              isStackOverflow(info, stackPointer));
    facts.thread = self;
    const CrashContext& c = crashContext();
    facts.field = c.field.load(std::memory_order_relaxed);
    facts.lastField = c.lastField.load(std::memory_order_relaxed);
    facts.event = c.event.load(std::memory_order_relaxed);
    facts.keyCode = c.lastKey.load(std::memory_order_relaxed);
    facts.accepted = c.accepted.load(std::memory_order_relaxed);
    c.readWindowText(g_windowText);
    facts.window = g_windowText;

    // Registers and addresses at their full width: 16 digits on 64-bit processors.
    const FixedTexts texts{g_state.osVersion, g_state.libVersion, g_state.exeVersion,
                           static_cast<int>(sizeof(void*) * 2)};
    const std::size_t length =
        formatCrashReport(facts, texts, g_state.report, sizeof g_state.report);
    writeAll(STDERR_FILENO, g_state.report, length);
    writeError("\n");

    // Kept in the report folder when it can be written there, else in the
    // directory given at installation, from where it is removed once shown.
    bool kept = false;
    int fd = -1;
    const int slot = g_keepSlot.load();
    if (slot >= 0) {
        const char* folder = g_keepFolder[slot];
        if (mkdir(folder, 0700) == 0 || errno == EEXIST) {
            std::size_t at = append(g_state.reportPath, 0, sizeof g_state.reportPath, folder);
            at = append(g_state.reportPath, at, sizeof g_state.reportPath, "/pinwell-crash-");
            at = appendTimeStamp(g_state.reportPath, at, sizeof g_state.reportPath);
            at = append(g_state.reportPath, at, sizeof g_state.reportPath, "-");
            at = appendDecimal(g_state.reportPath, at, sizeof g_state.reportPath,
                               static_cast<unsigned long>(getpid()));
            append(g_state.reportPath, at, sizeof g_state.reportPath, ".txt");
            fd = open(g_state.reportPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                      0600);
            kept = fd >= 0;
        }
    }
    if (!kept) {
        std::size_t at =
            append(g_state.reportPath, 0, sizeof g_state.reportPath, g_state.reportDirectory);
        at = append(g_state.reportPath, at, sizeof g_state.reportPath, "/pinwell-crash-");
        at = appendDecimal(g_state.reportPath, at, sizeof g_state.reportPath,
                           static_cast<unsigned long>(getpid()));
        append(g_state.reportPath, at, sizeof g_state.reportPath, ".txt");
        fd = open(g_state.reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    }
    bool written = false;
    if (fd >= 0) {
        // The mode asked for at creation is narrowed by the umask only; a file
        // of the same name left from an earlier run keeps its own.
        fchmod(fd, 0600);
        writeAll(fd, g_state.report, length);
        written = close(fd) == 0;
    }

    bool shown = false;
    if (g_state.programPath[0] != '\0') {
        const pid_t child = forkWithoutHandlers();
        if (child == 0)
            execCrashWindow(kept && written);
        if (child > 0) {
            int status = 0;
            pid_t ended;
            do {
                ended = waitpid(child, &status, 0);
            } while (ended < 0 && errno == EINTR);
            shown = ended == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
    }

    if (written && shown) {
        if (kept) {
            writeError("Pinwell: the report is kept in ");
            writeError(g_state.reportPath);
            writeError("\n");
        } else {
            unlink(g_state.reportPath);
        }
    } else if (written) {
        writeError("Pinwell: the crash window could not be shown; the report is in ");
        writeError(g_state.reportPath);
        writeError("\n");
    } else {
        writeError("Pinwell: the crash report could not be written to ");
        writeError(g_state.reportPath);
        writeError("\n");
    }
    _exit(128 + signo);
}

} // namespace

void CrashContext::setWindowText(const char* text)
{
    const int next = 1 - m_windowSlot.load(std::memory_order_relaxed);
    char* out = m_window[next];
    int n = 0;
    for (; text != nullptr && text[n] != '\0' && n + 1 < WindowTextSize; ++n)
        out[n] = text[n];
    out[n] = '\0';
    m_windowSlot.store(next, std::memory_order_release);
}

void CrashContext::readWindowText(char* out) const
{
    const char* in = m_window[m_windowSlot.load(std::memory_order_acquire)];
    int n = 0;
    for (; n + 1 < WindowTextSize && in[n] != '\0'; ++n)
        out[n] = in[n];
    out[n] = '\0';
}

void setCrashReportFolder(const QString& folder)
{
    if (folder.isEmpty()) {
        g_keepSlot.store(-1);
        return;
    }
    const int next = g_keepSlot.load() == 0 ? 1 : 0;
    if (!copyText(g_keepFolder[next], sizeof g_keepFolder[next],
                  QFile::encodeName(QDir::cleanPath(folder))))
        return;
    g_keepSlot.store(next);
    pruneCrashReports(folder);
}

CrashContext& crashContext()
{
    static CrashContext context;
    return context;
}

bool armCrashStackForThisThread()
{
    if (t_stackLow == 0) {
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            void* low = nullptr;
            std::size_t size = 0;
            if (pthread_attr_getstack(&attributes, &low, &size) == 0)
                t_stackLow = reinterpret_cast<std::uintptr_t>(low);
            pthread_attr_destroy(&attributes);
        }
    }
    if (t_alternateStack.base != nullptr)
        return true;

    // Room for the handler's own frames (formatting, fork, exec) with margin.
    const long minimum = sysconf(_SC_SIGSTKSZ);
    const std::size_t size =
        std::max<std::size_t>(256 * 1024, minimum > 0 ? static_cast<std::size_t>(minimum) * 4 : 0);
    void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return false;
    stack_t stack{};
    stack.ss_sp = base;
    stack.ss_size = size;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(base, size);
        return false;
    }
    t_alternateStack.base = base;
    t_alternateStack.size = size;
    return true;
}

bool installCrashHandler(const QString& programPath, const QString& reportDirectory)
{
    const QString directory =
        reportDirectory.isEmpty() ? QDir::tempPath() : QDir::cleanPath(reportDirectory);
    QDir().mkpath(directory);
    if (!copyText(g_state.programPath, sizeof g_state.programPath,
                  QFile::encodeName(programPath)) ||
        !copyText(g_state.reportDirectory, sizeof g_state.reportDirectory,
                  QFile::encodeName(directory)))
        return false;
    copyLine(g_state.osVersion, sizeof g_state.osVersion, operatingSystemText());
    copyLine(g_state.libVersion, sizeof g_state.libVersion,
             QStringLiteral("Qt %1").arg(QString::fromLatin1(qVersion())));
    // The version the About box shows, unless the program set its own.
    const QString version = QCoreApplication::applicationVersion();
    copyLine(g_state.exeVersion, sizeof g_state.exeVersion,
             version.isEmpty() ? QStringLiteral("unknown") : version);

    const long openMax = sysconf(_SC_OPEN_MAX);
    g_openFilesLimit = openMax > 0 && openMax < 65536 ? static_cast<int>(openMax) : 65536;

    bool ok = armCrashStackForThisThread();
    struct sigaction action
    {
    };
    action.sa_sigaction = &onFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signo : kFaultSignals) {
        if (sigaction(signo, &action, nullptr) != 0)
            ok = false;
    }
    return ok;
}

} // namespace pinwell
