#pragma once

#include <QString>
#include <QtGlobal>

namespace pinwell {
namespace platform {
class SettingsStore;
}

namespace options {

// The About box's synchronisation line: the time of the last transfer
// ("None" before the first), and while synchronisation has failed the
// offline note with the time it is retried, cut to 80 characters.
QString aboutSyncLine(const platform::SettingsStore& settings, int syncFailed);

// The number of notes in the notes file of dataDirectory, of every user,
// filed or not. 0 or a store error.
int countAllNotes(const QString& dataDirectory, qint64& count);

} // namespace options
} // namespace pinwell
