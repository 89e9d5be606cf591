/*
 * Gates test-only output on PINWELL_TEST_HOOKS being exactly "1", and writes each such line to
 * standard error.
 */
#include "core/TestHooks.h"

#include <QByteArray>
#include <cstdio>

namespace pinwell {

bool testHooks()
{
    return qgetenv("PINWELL_TEST_HOOKS") == "1";
}

void say(const QString& text)
{
    if (!testHooks())
        return;
    std::fprintf(stderr, "jotbox: %s\n", qUtf8Printable(text));
    std::fflush(stderr);
}

} // namespace pinwell
