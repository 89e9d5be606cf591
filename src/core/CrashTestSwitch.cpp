#include "core/CrashTestSwitch.h"

#include <csignal>
#include <cstdlib>

namespace pinwell {

namespace {

// Volatile, so the compiler can neither see the fault coming nor fold it into
// a trap instruction of its own choosing.
int* volatile g_nowhere = nullptr;
volatile int g_zero = 0;
volatile int g_one = 1;
volatile int g_depthLimit = -1;

int recurse(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth == g_depthLimit)
        return frame[0];
    return recurse(depth + 1) + frame[0];
}

void crash(const QString& kind)
{
    if (kind == QLatin1String("segv")) {
        *g_nowhere = 1;
    } else if (kind == QLatin1String("fpe")) {
#if defined(__x86_64__) || defined(__i386__)
        // Both operands unknown: with a constant 1 the compiler replaces the
        // division by a comparison.
        volatile int result = g_one / g_zero;
        (void)result;
#else
        // Other processors return a value for a division by zero.
        raise(SIGFPE);
#endif
    } else if (kind == QLatin1String("abort")) {
        std::abort();
    } else if (kind == QLatin1String("stack")) {
        volatile int sink = recurse(0);
        (void)sink;
    } else if (kind == QLatin1String("ill")) {
        __builtin_trap();
    } else if (kind == QLatin1String("trap")) {
#if defined(__x86_64__) || defined(__i386__)
        __asm__ volatile("int3");
#else
        raise(SIGTRAP);
#endif
    }
}

} // namespace

void crashForTestIfAsked(const QStringList& args)
{
    if (qgetenv("PINWELL_TEST_HOOKS") != "1")
        return;
    static const QLatin1String prefix("--test-crash=");
    for (const QString& arg : args) {
        if (arg.startsWith(prefix))
            crash(arg.mid(prefix.size()));
    }
}

} // namespace pinwell
