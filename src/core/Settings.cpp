/*
 * Holds one constexpr row per Setting, giving its name on disk, section, place, type, absent and
 * first-run values, text width and numeric limits, and checks at compile time that the rows follow
 * the enum's order. Each accessor looks up its row by index and goes through SettingsStore: reads
 * parse the stored text and then cut it to the row's width or apply the row's limits and
 * out-of-range rule, and writes cut texts before storing. The numbered families turn a count into
 * consecutive enumerators. writeValues, writeInitial and FontSetting gather values of one section
 * into a single store.writeValues call.
 */
#include "core/Settings.h"

#include "platform/settings/IniFile.h"
#include "platform/settings/SettingsStore.h"

#include <QByteArray>
#include <algorithm>
#include <limits>
#include <vector>

namespace pinwell::settings {

namespace {

// These are held as qint64 so that they can serve directly as number() defaults and be compared
// with parsed qint64 values in readNumber.
constexpr qint64 IntMin = std::numeric_limits<int>::min();
constexpr qint64 IntMax = std::numeric_limits<int>::max();
// This is used only by RescueFilesShownUpTo, whose value does not fit an int and so cannot be read
// with readInt.
constexpr qint64 Int64Max = std::numeric_limits<qint64>::max();
// A width of 0 makes cut() keep the whole text.
constexpr int AnyLength = 0;

// The row keeps the Row defaults: type Text, absent "", and no numeric limits. A nullptr initial
// means the setting must not be passed to writeInitial.
constexpr Row text(Setting id, const char* name, int width, const char* readers,
                   const char* initial = nullptr)
{
    return {.id = id, .name = name, .initial = initial, .width = width, .readers = readers};
}

// The absent value "0" and max 1 describe the flag, but readFlag ignores the limits and treats
// only a parsed 1 as on.
constexpr Row flag(Setting id, const char* name, const char* readers)
{
    return {
        .id = id, .name = name, .type = Type::Flag, .absent = "0", .max = 1, .readers = readers};
}

// Numbers that fit an int and have no limits of their own: anything else
// (say "3000000000") is not a number and reads as absent.
constexpr Row number(Setting id, const char* name, const char* readers, qint64 min = IntMin,
                     qint64 max = IntMax, OutOfRange rule = OutOfRange::AsAbsent,
                     const char* absent = "0", const char* initial = nullptr)
{
    // With the default AsAbsent rule, a parsed value outside [min, max] reads as the absent value.
    // For example, TaskOpenLast (0..3) stored as "5" reads as 0.
    return {.id = id,
            .name = name,
            .type = Type::Number,
            .absent = absent,
            .initial = initial,
            .min = min,
            .max = max,
            .rule = rule,
            .readers = readers};
}

// Email rows are plain texts of up to 50 characters in the "Email" section, with no first-run
// value. Their names "01".."10" are found by find() only together with that section.
constexpr Row email(Setting id, const char* name)
{
    return {.id = id,
            .name = name,
            .section = "Email",
            .width = 50,
            .readers = "e-mail (address history)"};
}

using S = Setting;
using R = OutOfRange;

// Row i must describe enumerator i, because row() indexes the array directly. The two rows written
// with designated initializers take every other field from Row's defaults. NoGuestAccount is
// placed in pinwell.ini, so fileRow rejects it and it is read only through readIniFlag.
constexpr std::array<Row, size_t(Setting::Count)> Rows{{
    text(S::UserID, "UserID", 3, "start-up (EntryPer, blank: first run); options"),
    text(S::UserName, "UserName", 64, "start-up (UserName); options; network; web pages"),

    flag(S::SortNotes, "SortNotes", "tray menu (notes not grouped by subject); options"),
    flag(S::PopupSkip, "PopupSkip", "tray menu (opens at the bottom right); options"),
    flag(S::PopupFocus, "PopupFocus", "tray (right click brings notes forward); options"),
    number(S::TaskOpenLast, "TaskOpenLast", "control window (tray double click); options", 0, 3),

    flag(S::NOHotKey, "NOHotKey", "hot keys (none registered); options"),
    text(S::CNHotKey, "CNHotKey", 4, "hot keys (new note); options"),
    text(S::ONHotKey, "ONHotKey", 4, "hot keys (open note); options"),
    text(S::MGHotKey, "MGHotKey", 4, "hot keys (manage notes); options"),
    text(S::FDHotKey, "FDHotKey", 4, "hot keys (find notes); options"),
    text(S::UHHotKey, "UHHotKey", 4, "hot keys (unhide notes); options"),
    text(S::HHotKey, "HHotKey", 4, "hot keys (hide notes); options"),

    // Paths are never cut: a shortened path names another folder.
    text(S::DefaultDirectory, "DefaultDirectory", AnyLength, "start-up (data directory); options"),
    text(S::DefaultDirectoryCopy, "DefaultDirectoryCopy", AnyLength,
         "start-up (copies the notes file once); options"),

    flag(S::PlaySounds, "PlaySounds", "start-up -> notes (open and close sounds); options"),
    number(S::InactiveTransparency, "InactiveTransparency",
           "start-up -> notes (fade when inactive, percent); options", 0, 100, R::Clamp),
    number(S::NoteAdjustDown, "NoteAdjustDown",
           "start-up -> notes, control window (vertical offset, pixels); options"),
    number(S::FlagColor1, "FlagColor1", "start-up -> CustomColors; options", 0, IntMax, R::Clamp),
    number(S::FlagColor2, "FlagColor2", "start-up -> CustomColors; options", 0, IntMax, R::Clamp),
    number(S::FlagColor3, "FlagColor3", "start-up -> CustomColors; options", 0, IntMax, R::Clamp),
    number(S::FlagColor4, "FlagColor4", "start-up -> CustomColors; options", 0, IntMax, R::Clamp),
    number(S::FlagColor5, "FlagColor5", "start-up -> CustomColors; options", 0, IntMax, R::Clamp),
    number(S::FlagColor6, "FlagColor6", "start-up -> CustomColors; options", 0, IntMax, R::Clamp),
    number(S::FlagColor7, "FlagColor7", "start-up -> CustomColors; options", 0, IntMax, R::Clamp),
    text(S::Flag1, "Flag1", 32, "note menu, properties (colour names); options; first run",
         "Temporary Note"),
    text(S::Flag2, "Flag2", 32, "note menu, properties (colour names); options; first run",
         "Low Priority Task"),
    text(S::Flag3, "Flag3", 32, "note menu, properties (colour names); options; first run",
         "Current Task"),
    text(S::Flag4, "Flag4", 32, "note menu, properties (colour names); options; first run",
         "High Priority Task"),
    text(S::Flag5, "Flag5", 32, "note menu, properties (colour names); options; first run",
         "Archive Note"),
    text(S::Flag6, "Flag6", 32, "note menu, properties (colour names); options; first run",
         "Contact Information"),
    text(S::Flag7, "Flag7", 32, "note menu, properties (colour names); options; first run",
         "Private Note"),
    // 0 (absent or out of range) is shown as colour 1.
    number(S::DefaultColor, "DefaultColor", "notes (colour of new notes); options", 1, 7),
    flag(S::AutoTitle, "AutoTitle", "notes (title from the first line); options"),
    flag(S::SmallTitleBar, "SmallTitleBar", "notes (small title bar); options"),
    flag(S::HideToolbar, "HideToolbar", "notes (no toolbar); options"),
    flag(S::ConfirmDelete, "ConfirmDelete", "notes, manage notes (delete asks first); options"),
    flag(S::FirstTimeUse, "FirstTimeUse", "notes (welcome text shown once)"),
    text(S::FontFace, "FontFace", 32, "FontSetting: notes, printing; tray (default font)"),
    number(S::FontSize, "FontSize", "FontSetting: notes, printing; tray (default font)"),
    number(S::FontColor, "FontColor", "FontSetting: notes, printing; tray (default font)"),
    number(S::FontStyle, "FontStyle", "FontSetting: notes, printing; tray (default font)"),

    flag(S::EnableNetworking, "EnableNetworking",
         "control window (starts the listener), note menu (Send To); options"),
    number(S::NetworkPort, "NetworkPort", "start-up -> network listener; options", 0, 65535),
    text(S::NetworkPassword, "NetworkPassword", 35, "start-up -> network listener; options"),
    flag(S::NetworkHide, "NetworkHide", "start-up -> network listener; options"),
    flag(S::NetworkSenderName, "NetworkSenderName", "start-up -> network listener; options"),

    text(S::NewToClipboard, "NewToClipboard", AnyLength,
         "start-up (blank: writes the clipboard log's first values)", "No"),
    text(S::ClipboardFilterA, "ClipboardFilterA", 32, "start-up -> clipboard log; options",
         "Websites"),
    text(S::ClipboardFilterB, "ClipboardFilterB", 32, "start-up -> clipboard log; options",
         "Emails Addresses"),
    text(S::ClipboardFilterC, "ClipboardFilterC", 32, "start-up -> clipboard log; options",
         "Messenger Chat"),
    text(S::ClipboardFilter0, "ClipboardFilter0", 80,
         "start-up -> clipboard log (privacy exceptions); options"),
    text(S::ClipboardFilter1, "ClipboardFilter1", 80, "start-up -> clipboard log; options",
         "url|www.|http:|//"),
    text(S::ClipboardFilter2, "ClipboardFilter2", 80, "start-up -> clipboard log; options",
         "@|mailto:"),
    text(S::ClipboardFilter3, "ClipboardFilter3", 80, "start-up -> clipboard log; options",
         "said ("),
    flag(S::ClipboardDisable, "ClipboardDisable", "start-up -> clipboard log (off); options"),
    flag(S::ClipboardHistoryC, "ClipboardHistoryC",
         "start-up (empties the clipboard log at start); options"),
    number(S::ClipboardHistoryD, "ClipboardHistoryD",
           "start-up -> clipboard log (days kept); options", 0, 32767, R::Clamp, "0", "7"),
    number(S::ClipboardAdjust, "ClipboardAdjust", "clipboard log window (splitter offset)"),

    number(S::ManageNotes, "ManageNotes", "manage notes (last tab)", 0, 4),
    flag(S::ManageHideDetails, "ManageHideDetails", "manage notes (detail pane hidden)"),
    text(S::FindNote1, "FindNote1", 35, "manage notes, find (search history, last search)"),
    text(S::FindNote2, "FindNote2", 35, "manage notes, find (search history)"),
    text(S::FindNote3, "FindNote3", 35, "manage notes, find (search history)"),
    text(S::FindNote4, "FindNote4", 35, "manage notes, find (search history)"),
    text(S::FindNote5, "FindNote5", 35, "manage notes, find (search history)"),
    text(S::FindNote6, "FindNote6", 35, "manage notes, find (search history)"),
    text(S::FindNote7, "FindNote7", 35, "manage notes, find (search history)"),
    text(S::FindNote8, "FindNote8", 35, "manage notes, find (search history)"),
    text(S::FindNote9, "FindNote9", 35, "manage notes, find (search history)"),
    text(S::FindNote10, "FindNote10", 35, "manage notes, find (search history)"),
    text(S::FindNote11, "FindNote11", 35, "manage notes, find (search history)"),
    text(S::FindNote12, "FindNote12", 35, "manage notes, find (search history)"),
    text(S::FindNote13, "FindNote13", 35, "manage notes, find (search history)"),
    text(S::FindNote14, "FindNote14", 35, "manage notes, find (search history)"),
    text(S::FindNote15, "FindNote15", 35, "manage notes, find (search history)"),

    flag(S::FTPShutdownSync, "FTPShutdownSync",
         "control window (start-up download), exit step (roll-back copy), FTP sync; options"),
    // Control window ticks before the start-up download; fewer than 100 wait 100.
    number(S::FTPWaitTimeAtStartup, "FTPWaitTimeAtStartup", "control window (start-up wait)", 100,
           IntMax, R::Clamp, "100"),
    text(S::FTPSite, "FTPSite", 128, "FTP sync; options"),
    text(S::FTPUser, "FTPUser", 35, "FTP sync; options"),
    text(S::FTPPassword, "FTPPassword", 35, "FTP sync; options"),
    text(S::FTPDirectory, "FTPDirectory", 128, "FTP sync; options"),
    number(S::FTPPassive, "FTPPassive", "FTP sync (normal, passive, secure); options", 0, 2),
    number(S::FTPPort, "FTPPort", "FTP sync (port override); options", 0, 65535),
    text(S::FTPSync, "FTPSync", 128, "FTP sync (initialised directory); options"),
    number(S::FTPRollBack, "FTPRollBack", "exit step, FTP sync (last roll-back copy)", 1, 10),
    text(S::FTPLastUpdate, "FTPLastUpdate", AnyLength, "FTP sync; about"),
    // "1": the next run asks which copy wins; blank and "0" differ for FTP sync.
    text(S::FailedSyncUpdate, "FailedSyncUpdate", AnyLength, "notes, FTP sync"),
    number(S::FTPNextSyncDate, "FTPNextSyncDate", "FTP sync (offline until); options; about", 0,
           IntMax),
    number(S::FTPNextSyncTime, "FTPNextSyncTime", "FTP sync (offline until); options; about", 0,
           8640000),
    flag(S::FTPAsWebpage, "FTPAsWebpage", "FTP sync, web pages; options"),
    text(S::FTPWebpageName, "FTPWebpageName", 32, "FTP sync, web pages; options"),
    flag(S::FTPWebpageType, "FTPWebpageType", "FTP sync, web pages (page format); options"),
    flag(S::ShowWebPages, "ShowWebPages", "options (web-page controls shown)"),
    number(S::CSTrace, "CSTrace", "FTP sync (trace level)"),
    // A PEM file of the certificates a secure FTP server may chain to; blank: the system's.
    text(S::FTPCertificate, "FTPCertificate", AnyLength, "FTP sync (secure transfer)"),

    {.id = S::TimeSheetBillRate,
     .name = "TimeSheetBillRate",
     .type = Type::Decimal,
     .readers = "time slips (rate of new slips)"},

    // Milliseconds since 1970 of the newest rescue file the start has named.
    number(S::RescueFilesShownUpTo, "RescueFilesShownUpTo", "start-up (rescue files message)", 0,
           Int64Max),

    email(S::Email01, "01"),
    email(S::Email02, "02"),
    email(S::Email03, "03"),
    email(S::Email04, "04"),
    email(S::Email05, "05"),
    email(S::Email06, "06"),
    email(S::Email07, "07"),
    email(S::Email08, "08"),
    email(S::Email09, "09"),
    email(S::Email10, "10"),

    {.id = S::NoGuestAccount,
     .name = "NoGuestAccount",
     .section = "PINWELL",
     .place = Place::PinwellIni,
     .type = Type::Flag,
     .absent = "0",
     .max = 1,
     .readers = "start-up (refuses a guest account); options"},
}};

// A row that is left out leaves a default Row whose id is Setting::Count. That row, or any row out
// of place, makes this return false and stops the build at the static_assert.
constexpr bool rowsInOrder()
{
    for (size_t i = 0; i < Rows.size(); ++i)
        if (size_t(Rows[i].id) != i)
            return false;
    return true;
}
static_assert(rowsInOrder(), "the rows follow the order of Setting");

// This maps n in [from, from + count) to first + (n - from), and relies on each family's
// enumerators being consecutive in Setting. Example: flagName(3) gives Flag1 + 3 - 1 = Flag3. If
// the assert is compiled out, the clamp keeps the result inside the family: flagName(9) gives
// Flag7.
Setting nth(Setting first, int n, int from, int count)
{
    Q_ASSERT(n >= from && n < from + count);
    return Setting(int(first) + std::clamp(n, from, from + count - 1) - from);
}

// Every SettingsStore accessor goes through this function, so passing a pinwell.ini row to them
// trips the assert.
const Row& fileRow(Setting setting)
{
    const Row& r = row(setting);
    Q_ASSERT(r.place == Place::SettingsFile);
    return r;
}

// Surrounding blanks are dropped and the text is parsed in base 10. An empty text, letters, or a
// value beyond qint64 set *ok to false, which the readers treat as absent.
qint64 parseNumber(const QString& text, bool* ok)
{
    return text.trimmed().toLongLong(ok, 10);
}

// Example: UserID has width 3, so "ABCD" becomes "ABC". Width 0 keeps any length.
QString cut(const Row& r, const QString& value)
{
    return r.width > 0 ? value.left(r.width) : value;
}

} // namespace

const std::array<Row, size_t(Setting::Count)>& table()
{
    return Rows;
}

const Row& row(Setting setting)
{
    // The only check is this assert, so an out-of-range Setting in a release build indexes past
    // the array.
    Q_ASSERT(setting >= Setting(0) && setting < Setting::Count);
    return Rows[size_t(setting)];
}

// This is a linear scan over every row that returns the first match, with both names compared
// without regard to case. Main-key rows have section "", so they are found only when sectionName
// is empty.
const Row* find(const QString& sectionName, const QString& valueName)
{
    for (const Row& r : Rows) {
        if (valueName.compare(QLatin1String(r.name), Qt::CaseInsensitive) == 0 &&
            sectionName.compare(QLatin1String(r.section), Qt::CaseInsensitive) == 0)
            return &r;
    }
    return nullptr;
}

QString name(Setting setting)
{
    return QString::fromLatin1(row(setting).name);
}

QString section(Setting setting)
{
    return QString::fromLatin1(row(setting).section);
}

Setting flagName(int n)
{
    return nth(Setting::Flag1, n, 1, 7);
}

Setting flagColor(int n)
{
    return nth(Setting::FlagColor1, n, 1, 7);
}

Setting findNote(int n)
{
    return nth(Setting::FindNote1, n, 1, 15);
}

Setting clipboardFilter(int n)
{
    return nth(Setting::ClipboardFilter0, n, 0, 4);
}

Setting emailAddress(int n)
{
    return nth(Setting::Email01, n, 1, 10);
}

// The type is not checked, so Decimal rows are read here and Flag or Number rows would give their
// raw text. The width cut applies on reading too, so a longer stored value comes back cut. The
// row's absent field is not used here.
QString readText(const platform::SettingsStore& store, Setting setting)
{
    const Row& r = fileRow(setting);
    return cut(r, store.read(section(setting), name(setting)));
}

// Anything that parses to exactly 1 counts as on, including " 1 " and "01". Values such as "yes",
// "2" or a missing value are off.
bool readFlag(const platform::SettingsStore& store, Setting setting)
{
    const Row& r = fileRow(setting);
    Q_ASSERT(r.type == Type::Flag);
    bool ok = false;
    const qint64 n = parseNumber(store.read(section(setting), name(setting)), &ok);
    return ok && n == 1;
}

// The absent value is parsed from the row's text. QByteArray::toLongLong gives 0 for text that is
// not a number.
qint64 readNumber(const platform::SettingsStore& store, Setting setting)
{
    const Row& r = fileRow(setting);
    Q_ASSERT(r.type == Type::Number);
    const qint64 absent = QByteArray(r.absent).toLongLong();
    bool ok = false;
    const qint64 n = parseNumber(store.read(section(setting), name(setting)), &ok);
    // Limits apply to the absent value too: it may stand below them (0 for
    // "DefaultColor") but is never raised past them.
    if (!ok)
        return r.rule == OutOfRange::Clamp ? std::clamp(absent, r.min, r.max) : absent;
    if (n >= r.min && n <= r.max)
        return n;
    // Example: DefaultColor (1..7) stored as "9" reads 0.
    if (r.rule == OutOfRange::AsAbsent)
        return absent;
    // Example: ClipboardHistoryD stored as "40000" reads 32767, and InactiveTransparency stored as
    // "-5" reads 0.
    return std::clamp(n, r.min, r.max);
}

int readInt(const platform::SettingsStore& store, Setting setting)
{
    // Because the row's limits fit an int, the cast below cannot overflow. Calling this for
    // RescueFilesShownUpTo trips the assert.
    Q_ASSERT(row(setting).min >= IntMin && row(setting).max <= IntMax);
    return int(readNumber(store, setting));
}

// Only the place is checked, not the type, so this also writes Decimal rows such as
// TimeSheetBillRate.
bool writeText(platform::SettingsStore& store, Setting setting, const QString& value)
{
    return store.write(section(setting), name(setting), cut(fileRow(setting), value));
}

bool writeFlag(platform::SettingsStore& store, Setting setting, bool on)
{
    Q_ASSERT(fileRow(setting).type == Type::Flag);
    // Flags are always written as the number 1 or 0, the forms readFlag and readIniFlag recognise.
    return store.writeNumber(section(setting), name(setting), on ? 1 : 0);
}

// No limits are applied here. Writing 9 to DefaultColor stores 9, and it then reads back as 0.
bool writeNumber(platform::SettingsStore& store, Setting setting, qint64 value)
{
    Q_ASSERT(fileRow(setting).type == Type::Number);
    return store.writeNumber(section(setting), name(setting), value);
}

bool writeValues(platform::SettingsStore& store,
                 std::initializer_list<std::pair<Setting, QString>> values)
{
    // An empty list returns true without touching the store.
    if (values.size() == 0)
        return true;
    // The first setting's section is used for every value. Mixing sections trips the assert below,
    // and in a release build would write the other names under this section.
    const QString subkey = section(values.begin()->first);
    std::vector<std::pair<QString, QString>> nameValues;
    nameValues.reserve(values.size());
    for (const auto& [setting, value] : values) {
        Q_ASSERT(section(setting) == subkey);
        nameValues.emplace_back(name(setting), cut(fileRow(setting), value));
    }
    return store.writeValues(subkey, nameValues);
}

// The values are gathered like writeValues, but each comes from the row's initial text rather than
// from the caller.
bool writeInitial(platform::SettingsStore& store, std::initializer_list<Setting> list)
{
    if (list.size() == 0)
        return true;
    const QString subkey = section(*list.begin());
    std::vector<std::pair<QString, QString>> nameValues;
    nameValues.reserve(list.size());
    for (Setting setting : list) {
        const Row& r = fileRow(setting);
        // In a release build a row without an initial value is written as "" instead of being
        // skipped.
        Q_ASSERT(r.initial && section(setting) == subkey);
        nameValues.emplace_back(name(setting), QString::fromLatin1(r.initial ? r.initial : ""));
    }
    return store.writeValues(subkey, nameValues);
}

// There is no place check, so a pinwell.ini row would be removed from the settings file under its
// section name.
bool remove(platform::SettingsStore& store, Setting setting)
{
    return store.remove(section(setting), name(setting));
}

bool readIniFlag(const QString& iniFile, Setting setting)
{
    const Row& r = row(setting);
    Q_ASSERT(r.place == Place::PinwellIni && r.type == Type::Flag);
    bool ok = false;
    // The row's absent text "0" is passed as the entry's default, so a missing entry reads as off.
    const qint64 n =
        parseNumber(platform::IniFile::readEntry(section(setting), name(setting),
                                                 QString::fromLatin1(r.absent), iniFile),
                    &ok);
    return ok && n == 1;
}

} // namespace pinwell::settings

namespace pinwell {

FontSetting FontSetting::read(const platform::SettingsStore& store)
{
    FontSetting f;
    // The face is cut to its 32 characters before the blanks are trimmed, so leading blanks count
    // toward the width.
    f.face = settings::readText(store, Setting::FontFace).trimmed();
    // The three numbers are Number rows with int limits and absent "0". A missing or unparsable
    // value, or one beyond int, reads as 0.
    f.size = settings::readInt(store, Setting::FontSize);
    f.color = settings::readInt(store, Setting::FontColor);
    f.style = settings::readInt(store, Setting::FontStyle);
    return f;
}

bool FontSetting::write(platform::SettingsStore& store) const
{
    // All four rows live in the main section, as writeValues requires. The numbers travel as text,
    // and since Number rows have width 0 only the face can be cut.
    return settings::writeValues(store, {{Setting::FontFace, face},
                                         {Setting::FontSize, QString::number(size)},
                                         {Setting::FontColor, QString::number(color)},
                                         {Setting::FontStyle, QString::number(style)}});
}

} // namespace pinwell
