#pragma once

#include <QString>

namespace pinwell {

// True when PINWELL_TEST_HOOKS is "1": the program tests and the desktop
// tests follow the program by the lines it then writes.
bool testHooks();

// Under the test hooks, writes "jotbox: TEXT" on standard error at once.
void say(const QString& text);

} // namespace pinwell
