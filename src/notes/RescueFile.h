#pragma once

#include "core/NoteText.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace pinwell::platform {
class Dialogs;
class SettingsStore;
} // namespace pinwell::platform

namespace pinwell::notes {

// A note that cannot be saved into the notes file (a full or read-only disk)
// leaves its text in a rescue file instead. The data directory may be the
// very thing that fails, so the file goes to the first of these folders it
// can be written to whole: the data directory, $XDG_STATE_HOME/Pinwell
// (~/.local/state/Pinwell), $XDG_RUNTIME_DIR, the home directory.
QStringList rescueDirectories(const QString& dataDirectory);

// The rescue file's text: the note's title, then each tab as "[name]" and its
// lines, all with CR LF line ends, in UTF-8.
QByteArray rescueText(const QString& title, const std::vector<NoteTab>& tabs);

struct RescueResult
{
    bool written = false;
    QString path;      // the file written
    QString errorText; // why no folder would take it, when none did
};

// Writes "Unsaved note <key> <yyyyMMdd-HHmmss>.txt" into the first folder
// that takes it: created new (never over an earlier rescue file, another name
// is chosen then), mode 0600, every byte written and synced, and the folder
// synced so the name survives a power cut. A folder that fails on the way
// (full, read-only, missing) loses its half-written file and the next is tried.
RescueResult writeRescueFile(const QString& dataDirectory, const QString& noteKey,
                             const QByteArray& text, const QDateTime& when);

// Every rescue file in the rescue folders, oldest first.
QStringList findRescueFiles(const QString& dataDirectory);

// The one message about rescue files, or an empty text when there are none.
QString rescueFilesMessage(const QStringList& files);

// At start: tells the user once, in one message, about the rescue files
// written since the last such message. The newest file told about is kept in
// the settings ("RescueFilesShownUpTo", milliseconds since 1970).
void reportRescueFiles(const QString& dataDirectory, platform::SettingsStore& settings,
                       platform::Dialogs& dialogs);

} // namespace pinwell::notes
