#pragma once

#include <QString>

// Starting with the desktop session: a desktop entry in the user's autostart
// folder ($XDG_CONFIG_HOME/autostart, by default ~/.config/autostart), which
// every freedesktop session reads when the user logs in. The file itself is
// the setting: what is shown is read from it, and a user who removes it by
// hand has switched it off.
namespace pinwell::options {

// The entry's path.
QString autostartFilePath();

// Whether the session starts Pinwell: the entry is there and not switched
// off inside ("Hidden=true", or "X-GNOME-Autostart-enabled=false").
bool autostartEnabled();

// The entry for the program at programPath: a launcher the session runs at
// log-in, its Exec line quoted as desktop entries require.
QByteArray autostartEntry(const QString& programPath);

// Writes (whole or not at all) or removes the entry. False with a sentence
// for the user when that could not be done; the old state stays.
bool setAutostart(bool on, const QString& programPath, QString* error);

} // namespace pinwell::options
