#pragma once

#include <QString>
#include <functional>

namespace pinwell {
namespace platform {
class SettingsStore;
}

// The application's last step, run when the control window closes and when
// the session ends: every note window is told to close (and so saves), and
// without server synchronisation a numbered local roll-back copy of the
// notes file is kept.
void ApplicationExitStep(int first, int second);
// The same with the last upload: `upload` runs synchronisation mode 1 in the
// foreground when the notes changed since the last transfer and the server
// is in use (synchronisation on, the directory set up, no download pending,
// not working offline). While a run is under way the upload follows it.
void ApplicationExitStep(int first, int second, const std::function<void(int mode)>& upload);

// Writes the next roll-back copy "JOTBOX.001" .. "JOTBOX.010" of the notes
// file in dataDirectory and advances "FTPRollBack" (10 wraps to 1), but only
// from a file that passes SQLite's quick check. Returns 0 or a store error:
// 36 when the file is damaged (*problems gets the findings), and then, as on
// any failure, no copy is written and "FTPRollBack" is left alone. A file
// that passes clears the damage marker. *name gets the copy's file name.
int writeRollBackCopy(platform::SettingsStore& settings, const QString& dataDirectory,
                      QString* name = nullptr, QString* problems = nullptr);

// Lets the next ApplicationExitStep write a roll-back copy again (tests).
void resetExitStepForTests();

} // namespace pinwell
