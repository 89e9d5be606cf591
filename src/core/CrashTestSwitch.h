#pragma once

#include <QStringList>

namespace pinwell {

// For tests of the crash handler: when the environment variable
// PINWELL_TEST_HOOKS is "1" and args hold "--test-crash=KIND", the process
// faults on purpose, for real where the processor allows it:
//   segv  write through a null pointer          abort  std::abort()
//   fpe   integer division by zero              stack  unbounded recursion
//   ill   an undefined instruction              trap   a breakpoint instruction
// Returns normally in every other case (an unknown KIND included).
void crashForTestIfAsked(const QStringList& args);

} // namespace pinwell
