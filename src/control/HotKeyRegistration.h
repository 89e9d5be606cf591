#pragma once

#include <set>

namespace pinwell {
struct ProgramState;
namespace platform {
class Dialogs;
class GlobalHotKeys;
class SettingsStore;
} // namespace platform

namespace control {

struct ControlServices;

// The hot-key numbers whose commands this program has: new, open, show and
// hide notes always; manage notes, find notes and the clipboard log once
// their subsystem has set its hook.
std::set<int> availableHotKeyCommands(const ControlServices& services);

// Reads the six hot-key settings, keeps their display texts in
// state.HotKeyTexts and registers the keys in their fixed order (new note,
// open notes, manage notes, the clipboard log's Ctrl+Alt+P, find notes, show
// notes, hide notes). Only the keys in `commands` (hot-key numbers) are
// grabbed and shown: a key whose command does nothing is left to other
// programs. A key another program holds gets the "Hotkey Error" message and
// is left out; the others still work. "NOHotKey" = 1 registers none. A
// session without global hot keys gets one message for them all. Returns
// the number of keys registered.
int registerHotKeys(platform::SettingsStore& settings, platform::GlobalHotKeys& keys,
                    ProgramState& state, platform::Dialogs& dialogs, const std::set<int>& commands);

} // namespace control
} // namespace pinwell
