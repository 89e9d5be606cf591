#pragma once

#include <QString>

namespace pinwell {
namespace platform {
class SettingsStore;
}
struct ProgramState;

// The registry-style values read at start (the start-up group), in their
// order, into the program-wide state. When "NewToClipboard" is still blank
// the clipboard log's defaults are written first, once.
void readStartupGroup(platform::SettingsStore& settings, ProgramState& state);

// The seven note colour names a first run writes to "Flag1".."Flag7".
void writeFirstRunFlagNames(platform::SettingsStore& settings);

// "FlagColor1".."FlagColor7" into CustomColors; values of 0 or less are the
// built-in colours.
void readCustomColors(platform::SettingsStore& settings, ProgramState& state);

} // namespace pinwell
