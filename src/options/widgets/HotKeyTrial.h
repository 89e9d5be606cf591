#pragma once

#include <QChar>

namespace pinwell::options {

// Whether another program on the display holds the key combination
// (modifiers as platform::GlobalHotKeys has them): a trial grab under a
// number no command uses, let go at once. False where the session has no
// global hot keys, and for a key this program's own hot keys registered at
// the start (ProgramState::HotKeyTexts, Ctrl+Alt+P), which is not tried, so
// that it stays with its command.
bool hotKeyHeldElsewhere(int modifiers, QChar key);

} // namespace pinwell::options
