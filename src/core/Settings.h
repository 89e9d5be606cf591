#pragma once

#include <QString>
#include <QtGlobal>
#include <array>
#include <initializer_list>
#include <utility>

namespace pinwell {
namespace platform {
class SettingsStore;
}

// Every value the program keeps in the user's settings file (and the one
// entry of pinwell.ini), one enumerator per value. The spelling on disk, the
// type, the value used when it is absent and the limits are in the table
// behind settings::row(); read and write through the accessors below, never
// by spelling a name at the call site.
enum class Setting {
    // The user
    UserID,
    UserName,
    // Tray and control window
    SortNotes,
    PopupSkip,
    PopupFocus,
    TaskOpenLast,
    // Hot keys
    NOHotKey,
    CNHotKey,
    ONHotKey,
    MGHotKey,
    FDHotKey,
    UHHotKey,
    HHotKey,
    // Data directory
    DefaultDirectory,
    DefaultDirectoryCopy,
    // Notes
    PlaySounds,
    InactiveTransparency,
    NoteAdjustDown,
    FlagColor1,
    FlagColor2,
    FlagColor3,
    FlagColor4,
    FlagColor5,
    FlagColor6,
    FlagColor7,
    Flag1,
    Flag2,
    Flag3,
    Flag4,
    Flag5,
    Flag6,
    Flag7,
    DefaultColor,
    AutoTitle,
    SmallTitleBar,
    HideToolbar,
    ConfirmDelete,
    FirstTimeUse,
    FontFace,
    FontSize,
    FontColor,
    FontStyle,
    // Network
    EnableNetworking,
    NetworkPort,
    NetworkPassword,
    NetworkHide,
    NetworkSenderName,
    // Clipboard log
    NewToClipboard,
    ClipboardFilterA,
    ClipboardFilterB,
    ClipboardFilterC,
    ClipboardFilter0,
    ClipboardFilter1,
    ClipboardFilter2,
    ClipboardFilter3,
    ClipboardDisable,
    ClipboardHistoryC,
    ClipboardHistoryD,
    ClipboardAdjust,
    // Manage and find
    ManageNotes,
    ManageHideDetails,
    FindNote1,
    FindNote2,
    FindNote3,
    FindNote4,
    FindNote5,
    FindNote6,
    FindNote7,
    FindNote8,
    FindNote9,
    FindNote10,
    FindNote11,
    FindNote12,
    FindNote13,
    FindNote14,
    FindNote15,
    // FTP synchronisation and web pages
    FTPShutdownSync,
    FTPWaitTimeAtStartup,
    FTPSite,
    FTPUser,
    FTPPassword,
    FTPDirectory,
    FTPPassive,
    FTPPort,
    FTPSync,
    FTPRollBack,
    FTPLastUpdate,
    FailedSyncUpdate,
    FTPNextSyncDate,
    FTPNextSyncTime,
    FTPAsWebpage,
    FTPWebpageName,
    FTPWebpageType,
    ShowWebPages,
    CSTrace,
    FTPCertificate,
    // Time slips
    TimeSheetBillRate,
    // Rescue files
    RescueFilesShownUpTo,
    // E-mail address history (subkey "Email"), 01 = the address used last
    Email01,
    Email02,
    Email03,
    Email04,
    Email05,
    Email06,
    Email07,
    Email08,
    Email09,
    Email10,
    // pinwell.ini in the data directory
    NoGuestAccount,

    Count
};

namespace settings {

enum class Type {
    Text,    // any text; cut to the row's width
    Flag,    // "1" is on, anything else (absent, "0", "2", "yes") is off
    Number,  // decimal digits; what is not a number reads as absent
    Decimal, // a decimal number kept as its text (read with readText)
};

// What a number outside [min, max] reads as.
enum class OutOfRange {
    Clamp,   // the nearer limit
    AsAbsent // the row's absent value
};

enum class Place {
    SettingsFile, // the user's settings file (SettingsStore)
    PinwellIni    // pinwell.ini in the data directory (IniFile)
};

struct Row
{
    Setting id = Setting::Count;
    const char* name = "";    // spelling on disk
    const char* section = ""; // "" for the main key; "Email"; the INI section
    Place place = Place::SettingsFile;
    Type type = Type::Text;
    const char* absent = "";       // what reading gives when the value does not exist
    const char* initial = nullptr; // what a first run writes; nullptr for nothing
    int width = 0;                 // Text: characters kept, 0 for any length
    qint64 min = 0;                // Number: the limits and the rule beyond them
    qint64 max = 0;
    OutOfRange rule = OutOfRange::AsAbsent;
    const char* readers = ""; // who reads and writes it
};

// The rows in the order of Setting.
const std::array<Row, size_t(Setting::Count)>& table();
const Row& row(Setting setting);
// The row with that name in that section, compared without regard to letter
// case as the settings file does; nullptr when there is none.
const Row* find(const QString& section, const QString& name);

QString name(Setting setting);
QString section(Setting setting);

// The numbered families: n counts from 1 (clipboardFilter from 0). Q_ASSERT
// on a number outside the family.
Setting flagName(int n);        // Flag1 .. Flag7
Setting flagColor(int n);       // FlagColor1 .. FlagColor7
Setting findNote(int n);        // FindNote1 .. FindNote15
Setting clipboardFilter(int n); // ClipboardFilter0 .. ClipboardFilter3
Setting emailAddress(int n);    // Email01 .. Email10

// Typed access to the settings file. Reads never fail: an absent or
// unreadable value gives the row's absent value, then its limits apply.
// Writes return what SettingsStore returns (callers may ignore it).
QString readText(const platform::SettingsStore& store, Setting setting);
bool readFlag(const platform::SettingsStore& store, Setting setting);
qint64 readNumber(const platform::SettingsStore& store, Setting setting);
// readNumber for values whose limits fit an int.
int readInt(const platform::SettingsStore& store, Setting setting);

// A text longer than the row's width is cut before it is written.
bool writeText(platform::SettingsStore& store, Setting setting, const QString& value);
bool writeFlag(platform::SettingsStore& store, Setting setting, bool on);
// Written as given; the limits apply when it is read.
bool writeNumber(platform::SettingsStore& store, Setting setting, qint64 value);
// Several values of one section in one change of the file, in the order
// given (texts cut as by writeText).
bool writeValues(platform::SettingsStore& store,
                 std::initializer_list<std::pair<Setting, QString>> values);
// The first-run values of these settings in one change of the file.
bool writeInitial(platform::SettingsStore& store, std::initializer_list<Setting> list);
bool remove(platform::SettingsStore& store, Setting setting);

// A flag kept in an INI file (pinwell.ini): "1" is on.
bool readIniFlag(const QString& iniFile, Setting setting);

} // namespace settings

// The default font of notes: "FontFace", "FontSize", "FontColor" and
// "FontStyle". Read and written as one, by the note windows that use it and
// by the tray command that changes it.
struct FontSetting
{
    QString face;  // blank: notes keep the desktop's font
    int size = 0;  // points; 0 or less keeps the font's size
    int color = 0; // colour number of the text
    int style = 0; // the weight in the low 12 bits, then the flags below

    static constexpr int WeightMask = 0xFFF;
    static constexpr int Italic = 0x1000;
    static constexpr int Underline = 0x2000;
    static constexpr int StrikeOut = 0x4000;

    bool isSet() const { return !face.isEmpty(); }
    int weight() const { return style & WeightMask; } // 0: the font's own
    bool italic() const { return (style & Italic) != 0; }
    bool underline() const { return (style & Underline) != 0; }
    bool strikeOut() const { return (style & StrikeOut) != 0; }

    // The face is cut to its width and loses its blanks.
    static FontSetting read(const platform::SettingsStore& store);
    // All four values in one change of the file.
    bool write(platform::SettingsStore& store) const;

    bool operator==(const FontSetting&) const = default;
};

} // namespace pinwell
