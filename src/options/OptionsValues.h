#pragma once

#include "core/Settings.h"

#include <QChar>
#include <QString>
#include <array>

namespace pinwell {
struct ProgramState;
namespace platform {
class SettingsStore;
}

namespace options {

// The port a network port of 0 (never set) stands for.
inline constexpr int DefaultNetworkPort = 39682;

// One hot-key row of the options window: the three modifiers and the key.
struct HotKeyRow
{
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    QChar key; // an upper-case letter or digit; null for none

    // "110N": Ctrl, Alt, Shift as "1"/"0", then the key. A blank value is
    // Ctrl + Alt + the default key.
    static HotKeyRow parse(const QString& value, QChar defaultKey);
    QString text() const;
    bool sameKeyAs(const HotKeyRow& other) const
    {
        return ctrl == other.ctrl && alt == other.alt && shift == other.shift && key == other.key;
    }
    friend bool operator==(const HotKeyRow&, const HotKeyRow&) = default;
};

// The six hot keys the window edits: setting, default key, label.
struct HotKeyRowDefinition
{
    Setting setting;
    char defaultKey;
    int message;
    const char* design;
};
const std::array<HotKeyRowDefinition, 6>& hotKeyRows();

// Everything the options window edits and writes on OK, as the window shows
// it (the Double-Click and list positions are the stored numbers).
struct OptionsValues
{
    // General
    QString userId;
    QString userName;
    bool sortNotes = false;
    bool hideToolbar = false;
    bool popupSkip = false;
    bool popupFocus = false;
    bool noGuestAccount = false; // pinwell.ini in the data directory
    int taskOpenLast = 0;        // 0 to 3
    // Notes
    bool smallTitleBar = false;
    bool playSounds = false;
    bool autoTitle = false;
    bool confirmDelete = false;
    int defaultColor = 1; // 1 to 7
    int inactiveTransparency = 0;
    int noteAdjustDown = 0;
    bool enableNetworking = false;
    bool networkHide = false;
    bool networkSenderName = false;
    int networkPort = DefaultNetworkPort; // 1 to 65535
    QString networkPassword;
    // Flags
    std::array<QString, 7> flagNames;
    // Clipboard
    bool clipboardDisable = false;
    bool clipboardHistoryC = false;
    int clipboardHistoryD = 0;
    std::array<QString, 3> filterNames; // "ClipboardFilterA" .. "C"
    std::array<QString, 4> filters;     // "ClipboardFilter0" .. "3"
    // Hot keys, in the order of hotKeyRows()
    std::array<HotKeyRow, 6> hotKeys;
    bool noHotKey = false;
    // Synchronisation
    bool ftpShutdownSync = false;
    QString ftpSite;
    QString ftpUser;
    QString ftpPassword;
    int ftpPassive = 0; // 0 to 2
    QString ftpDirectory;
    int ftpPort = 0; // 0: the protocol's own port
    bool ftpAsWebpage = false;
    QString ftpWebpageName;
    int ftpWebpageType = 0; // 0 or 1

    // What the window shows when it opens.
    static OptionsValues read(const platform::SettingsStore& store, const QString& iniFile);
    // Every value above into the settings file in one change of the file,
    // then "NoGuestAccount" into the INI file. False when a write failed;
    // `failedFile` then names the file that could not be written (the INI
    // file is not tried when the settings file failed).
    bool write(platform::SettingsStore& store, const QString& iniFile,
               QString* failedFile = nullptr) const;
    // The synchronisation tab's values alone, in one change of the file.
    bool writeSync(platform::SettingsStore& store) const;
};

// Why a file could not be written, in the system's words ("Is a
// directory", "Permission denied"), found by looking at it after the fact.
QString whyNotWritten(const QString& file);

// Why the values cannot be stored: a text for the user, empty when they
// can. `field` names what to put the focus on ("initials", "hotKey<n>").
struct Refusal
{
    QString text;
    QString field;
    bool refused() const { return !text.isEmpty(); }
};
Refusal checkValues(const OptionsValues& values);

// After OK: the program-wide copies of what was written (the start-up
// group and the note colours).
void applyToProgram(platform::SettingsStore& store, ProgramState& state);

// The seven colours "Use Default Colors" writes, as the settings keep
// colours (blue in the high byte).
const std::array<int, 7>& defaultFlagColors();
// Writes the colour of note colour n (1 to 7) at once and brings
// CustomColors up to date.
void writeFlagColor(platform::SettingsStore& store, ProgramState& state, int n, int color);
void writeDefaultFlagColors(platform::SettingsStore& store, ProgramState& state);

} // namespace options
} // namespace pinwell
