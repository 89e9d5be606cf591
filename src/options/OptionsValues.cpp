/*
 * Carries the options window's values between the settings store and the window. read gathers
 * every setting into one OptionsValues, and checkValues decides whether the edited values may be
 * stored. write then puts them back in a single writeValues call, followed by the INI file's
 * NoGuestAccount entry. whyNotWritten works out afterwards why a file write failed.
 * applyToProgram, writeFlagColor and writeDefaultFlagColors keep the program-wide state in step by
 * re-reading the start-up group and custom colours after a write, and hot keys travel as
 * four-character texts that HotKeyRow::parse and text convert both ways.
 */
#include "options/OptionsValues.h"

#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/StartupSettings.h"
#include "platform/settings/AtomicFile.h"
#include "platform/settings/IniFile.h"
#include "platform/settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>

namespace pinwell::options {

using settings::readFlag;
using settings::readInt;
using settings::readText;

namespace {
// Flags are stored as "1" or "0"; HotKeyRow::parse tests each modifier for '1' in the same form,
// so text() and parse read each other's output.
QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}
QString number(qint64 n)
{
    return QString::number(n);
}
} // namespace

// The six rows are in the order used by OptionsValues::hotKeys, write and the "hotKey<n>" refusal
// fields, so index i here is hot key i + 1. The function-local static builds the table once, on
// first use.
const std::array<HotKeyRowDefinition, 6>& hotKeyRows()
{
    static const std::array<HotKeyRowDefinition, 6> rows{{
        {Setting::CNHotKey, 'N', 22, "Create Note:"},
        {Setting::ONHotKey, 'O', 163, "Open All Notes:"},
        {Setting::MGHotKey, 'M', 72, "Manage Notes:"},
        {Setting::FDHotKey, 'F', 50, "Find Notes:"},
        {Setting::UHHotKey, 'U', 239, "Show All Notes:"},
        {Setting::HHotKey, 'H', 240, "Hide All Notes:"},
    }};
    return rows;
}

HotKeyRow HotKeyRow::parse(const QString& value, QChar defaultKey)
{
    HotKeyRow row;
    // A blank or all-space value means Ctrl + Alt + the upper-cased default key with Shift off, so
    // a blank value with default 'n' gives Ctrl+Alt+N.
    if (value.trimmed().isEmpty()) {
        row.ctrl = row.alt = true;
        row.key = defaultKey.toUpper();
        return row;
    }
    // Padding to four characters lets short values be indexed. "11" becomes "11  ", which gives
    // Ctrl and Alt, no Shift and a null key, since a space is no letter. Any character other than
    // '1' reads as off.
    const QString v = value.leftJustified(4, QLatin1Char(' '));
    row.ctrl = v[0] == QLatin1Char('1');
    row.alt = v[1] == QLatin1Char('1');
    row.shift = v[2] == QLatin1Char('1');
    // Only an ASCII letter or digit is kept, upper-cased, so "110n" gives N while "110é" or "110-"
    // leaves the key null; characters past the fourth are ignored.
    const QChar key = v[3].toUpper();
    if (key.isLetterOrNumber() && key.unicode() < 128)
        row.key = key;
    return row;
}

QString HotKeyRow::text() const
{
    // Three modifier digits and then the key, so Ctrl+Shift+X gives "101X". A null key yields just
    // "101", which parse pads and reads back as a null key.
    return flag(ctrl) + flag(alt) + flag(shift) + (key.isNull() ? QString() : QString(key));
}

OptionsValues OptionsValues::read(const platform::SettingsStore& s, const QString& iniFile)
{
    // Values are trimmed or raised only where the window needs a usable one; the rest are taken as
    // the store holds them.
    OptionsValues v;
    v.userId = readText(s, Setting::UserID).trimmed();
    v.userName = readText(s, Setting::UserName).trimmed();
    v.sortNotes = readFlag(s, Setting::SortNotes);
    v.hideToolbar = readFlag(s, Setting::HideToolbar);
    v.popupSkip = readFlag(s, Setting::PopupSkip);
    v.popupFocus = readFlag(s, Setting::PopupFocus);
    // Unlike every other value, NoGuestAccount is read from the INI file, not from the settings
    // store.
    v.noGuestAccount = settings::readIniFlag(iniFile, Setting::NoGuestAccount);
    v.taskOpenLast = readInt(s, Setting::TaskOpenLast);

    v.smallTitleBar = readFlag(s, Setting::SmallTitleBar);
    v.playSounds = readFlag(s, Setting::PlaySounds);
    v.autoTitle = readFlag(s, Setting::AutoTitle);
    v.confirmDelete = readFlag(s, Setting::ConfirmDelete);
    v.defaultColor = readInt(s, Setting::DefaultColor);
    // A stored colour below 1, such as 0, is shown as colour 1, the lowest the window offers.
    if (v.defaultColor < 1)
        v.defaultColor = 1;
    v.inactiveTransparency = readInt(s, Setting::InactiveTransparency);
    v.noteAdjustDown = readInt(s, Setting::NoteAdjustDown);
    v.enableNetworking = readFlag(s, Setting::EnableNetworking);
    v.networkHide = readFlag(s, Setting::NetworkHide);
    v.networkSenderName = readFlag(s, Setting::NetworkSenderName);
    v.networkPort = readInt(s, Setting::NetworkPort);
    // A port of 0 or below is shown as DefaultNetworkPort, so a port that was never set still
    // passes checkValues' 1 to 65535 range.
    if (v.networkPort <= 0)
        v.networkPort = DefaultNetworkPort;
    v.networkPassword = readText(s, Setting::NetworkPassword);

    // Note colours are numbered 1 to 7 in the settings and 0 to 6 in the array.
    for (int n = 1; n <= 7; ++n)
        v.flagNames[size_t(n - 1)] = readText(s, settings::flagName(n));

    v.clipboardDisable = readFlag(s, Setting::ClipboardDisable);
    v.clipboardHistoryC = readFlag(s, Setting::ClipboardHistoryC);
    v.clipboardHistoryD = readInt(s, Setting::ClipboardHistoryD);
    v.filterNames = {readText(s, Setting::ClipboardFilterA), readText(s, Setting::ClipboardFilterB),
                     readText(s, Setting::ClipboardFilterC)};
    for (int i = 0; i < 4; ++i)
        v.filters[size_t(i)] = readText(s, settings::clipboardFilter(i));

    // Each hot key is parsed with its own row's default letter, so a blank setting shows as
    // Ctrl+Alt+that letter.
    for (size_t i = 0; i < hotKeyRows().size(); ++i)
        v.hotKeys[i] = HotKeyRow::parse(readText(s, hotKeyRows()[i].setting),
                                        QLatin1Char(hotKeyRows()[i].defaultKey));
    v.noHotKey = readFlag(s, Setting::NOHotKey);

    v.ftpShutdownSync = readFlag(s, Setting::FTPShutdownSync);
    v.ftpSite = readText(s, Setting::FTPSite);
    v.ftpUser = readText(s, Setting::FTPUser);
    v.ftpPassword = readText(s, Setting::FTPPassword);
    v.ftpPassive = readInt(s, Setting::FTPPassive);
    v.ftpDirectory = readText(s, Setting::FTPDirectory);
    v.ftpPort = readInt(s, Setting::FTPPort);
    v.ftpAsWebpage = readFlag(s, Setting::FTPAsWebpage);
    v.ftpWebpageName = readText(s, Setting::FTPWebpageName);
    // The webpage type is stored as a flag but edited as 0 or 1; write turns it back with
    // ftpWebpageType == 1.
    v.ftpWebpageType = readFlag(s, Setting::FTPWebpageType) ? 1 : 0;
    return v;
}

bool OptionsValues::write(platform::SettingsStore& s, const QString& iniFile,
                          QString* failedFile) const
{
    using S = Setting;
    const auto& hk = hotKeys;
    // The clipboard values are the user's now: the start must not put its
    // first values over them.
    if (readText(s, S::NewToClipboard).trimmed().isEmpty())
        settings::writeInitial(s, {S::NewToClipboard});
    // Every value goes into one writeValues call; when it fails, nothing after it runs.
    const bool written =
        settings::writeValues(s, {
                                     {S::HideToolbar, flag(hideToolbar)},
                                     {S::SortNotes, flag(sortNotes)},
                                     {S::PlaySounds, flag(playSounds)},
                                     {S::UserID, userId.trimmed()},
                                     {S::UserName, userName.trimmed()},
                                     {S::DefaultColor, number(defaultColor)},
                                     {S::SmallTitleBar, flag(smallTitleBar)},
                                     {S::PopupSkip, flag(popupSkip)},
                                     {S::TaskOpenLast, number(taskOpenLast)},
                                     {S::PopupFocus, flag(popupFocus)},
                                     {S::EnableNetworking, flag(enableNetworking)},
                                     {S::NetworkPort, number(networkPort)},
                                     {S::NetworkPassword, networkPassword},
                                     {S::NetworkSenderName, flag(networkSenderName)},
                                     {S::NetworkHide, flag(networkHide)},
                                     {S::NoteAdjustDown, number(noteAdjustDown)},
                                     {S::ClipboardDisable, flag(clipboardDisable)},
                                     {S::ClipboardHistoryC, flag(clipboardHistoryC)},
                                     {S::ClipboardHistoryD, number(clipboardHistoryD)},
                                     {S::ClipboardFilter0, filters[0]},
                                     {S::ClipboardFilter1, filters[1]},
                                     {S::ClipboardFilter2, filters[2]},
                                     {S::ClipboardFilter3, filters[3]},
                                     {S::ClipboardFilterA, filterNames[0]},
                                     {S::ClipboardFilterB, filterNames[1]},
                                     {S::ClipboardFilterC, filterNames[2]},
                                     {S::CNHotKey, hk[0].text()},
                                     {S::ONHotKey, hk[1].text()},
                                     {S::MGHotKey, hk[2].text()},
                                     {S::FDHotKey, hk[3].text()},
                                     {S::UHHotKey, hk[4].text()},
                                     {S::HHotKey, hk[5].text()},
                                     {S::NOHotKey, flag(noHotKey)},
                                     {S::AutoTitle, flag(autoTitle)},
                                     {S::ConfirmDelete, flag(confirmDelete)},
                                     {S::InactiveTransparency, number(inactiveTransparency)},
                                     {S::Flag1, flagNames[0]},
                                     {S::Flag2, flagNames[1]},
                                     {S::Flag3, flagNames[2]},
                                     {S::Flag4, flagNames[3]},
                                     {S::Flag5, flagNames[4]},
                                     {S::Flag6, flagNames[5]},
                                     {S::Flag7, flagNames[6]},
                                     {S::FTPSite, ftpSite},
                                     {S::FTPUser, ftpUser},
                                     {S::FTPPassword, ftpPassword},
                                     {S::FTPDirectory, ftpDirectory},
                                     {S::FTPShutdownSync, flag(ftpShutdownSync)},
                                     {S::FTPPassive, number(ftpPassive)},
                                     {S::FTPPort, number(ftpPort)},
                                     {S::FTPAsWebpage, flag(ftpAsWebpage)},
                                     {S::FTPWebpageName, ftpWebpageName},
                                     {S::FTPWebpageType, flag(ftpWebpageType == 1)},
                                 });
    // The INI file is not tried after the settings store has failed, so failedFile names exactly
    // one file: the store's path here, and the INI path below.
    if (!written) {
        if (failedFile)
            *failedFile = s.filePath();
        return false;
    }
    // NoGuestAccount goes to the INI file alone, matching read. A failure here leaves the
    // settings-store values already written.
    if (!platform::IniFile::writeEntry(settings::section(Setting::NoGuestAccount),
                                       settings::name(Setting::NoGuestAccount),
                                       flag(noGuestAccount), iniFile)) {
        if (failedFile)
            *failedFile = iniFile;
        return false;
    }
    return true;
}

QString whyNotWritten(const QString& file)
{
    // The checks run from the plainest cause onward: the target is a directory, its folder is
    // missing and cannot be made, the folder refuses a new file, or the existing file refuses to
    // open. The first check that fails supplies the text.
    const QString target = platform::AtomicFile::resolvedPath(file);
    const QFileInfo info(target);
    if (info.isDir())
        return qt_error_string(EISDIR);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("its folder %1 cannot be made").arg(QDir::toNativeSeparators(folder));
    // The file is replaced by a new one made beside it.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".pinwell-XXXXXX")));
    // The probe stands in for the replacement file, so if no file can be made in the folder, its
    // error is the reason. QTemporaryFile removes the probe when it goes out of scope.
    if (!probe.open())
        return probe.errorString();
    probe.close();
    // An existing file is opened read-only only to see whether it can be reached at all.
    if (info.exists()) {
        QFile existing(target);
        if (!existing.open(QIODevice::ReadOnly))
            return existing.errorString();
    }
    // Every check passed, so no particular cause is known and a general text is returned.
    return QStringLiteral("the file could not be replaced");
}

bool OptionsValues::writeSync(platform::SettingsStore& s) const
{
    using S = Setting;
    // Only the ten synchronisation pairs, the same ones write uses, are written here, so edits on
    // other tabs are not stored.
    return settings::writeValues(s, {
                                        {S::FTPSite, ftpSite},
                                        {S::FTPUser, ftpUser},
                                        {S::FTPPassword, ftpPassword},
                                        {S::FTPDirectory, ftpDirectory},
                                        {S::FTPShutdownSync, flag(ftpShutdownSync)},
                                        {S::FTPPassive, number(ftpPassive)},
                                        {S::FTPPort, number(ftpPort)},
                                        {S::FTPAsWebpage, flag(ftpAsWebpage)},
                                        {S::FTPWebpageName, ftpWebpageName},
                                        {S::FTPWebpageType, flag(ftpWebpageType == 1)},
                                    });
}

Refusal checkValues(const OptionsValues& v)
{
    // Every note is filed under the initials: without them no note shows.
    if (v.userId.trimmed().isEmpty())
        return {QStringLiteral("Please enter your initials: every note is kept under them."),
                QStringLiteral("initials")};
    // Checks stop at the first refusal, so only one field gets the focus. The network port must be
    // at least 1, while the FTP port may be 0.
    if (v.networkPort < 1 || v.networkPort > 65535)
        return {QStringLiteral("The networking port must be a number from 1 to 65535."),
                QStringLiteral("networkPort")};
    if (v.ftpPort < 0 || v.ftpPort > 65535)
        return {QStringLiteral("The FTP port must be a number from 0 to 65535."),
                QStringLiteral("ftpPort")};
    // Ctrl+Alt+P without Shift is held for the clipboard log; Ctrl+Alt+Shift+P differs in Shift
    // and is allowed.
    const HotKeyRow clipboard{true, true, false, QLatin1Char('P')};
    for (size_t i = 0; i < v.hotKeys.size(); ++i) {
        const HotKeyRow& row = v.hotKeys[i];
        // Fields are numbered from 1, so the first row's field is "hotKey1"; the label is the
        // row's text without its colon.
        const QString field = QStringLiteral("hotKey%1").arg(i + 1);
        const QString label =
            TranslateOr(hotKeyRows()[i].message, hotKeyRows()[i].design).remove(QLatin1Char(':'));
        // Each row needs an ASCII letter or digit, the same rule parse keeps when it reads a
        // stored value.
        if (row.key.isNull() || !row.key.isLetterOrNumber() || row.key.unicode() >= 128)
            return {QStringLiteral("The hot key for \"%1\" needs a letter or a digit.").arg(label),
                    field};
        if (row.sameKeyAs(clipboard))
            return {QStringLiteral("Ctrl+Alt+P opens the clipboard log; please choose another key "
                                   "for \"%1\".")
                        .arg(label),
                    field};
        // Each row is compared only with earlier rows, so a duplicate pair is reported once, at
        // the later row. If rows 2 and 5 are both "110M", the text names both labels and the focus
        // goes to "hotKey5".
        for (size_t j = 0; j < i; ++j)
            if (v.hotKeys[j].sameKeyAs(row))
                return {QStringLiteral("\"%1\" and \"%2\" have the same hot key; please give "
                                       "each its own.")
                            .arg(TranslateOr(hotKeyRows()[j].message, hotKeyRows()[j].design)
                                     .remove(QLatin1Char(':')),
                                 label),
                        field};
    }
    // An empty Refusal, whose refused() is false, means the values may be stored.
    return {};
}

void applyToProgram(platform::SettingsStore& store, ProgramState& state)
{
    // The start-up group is read first, then the custom colours, both from the store into the
    // program-wide state.
    readStartupGroup(store, state);
    readCustomColors(store, state);
}

const std::array<int, 7>& defaultFlagColors()
{
    // One colour per note colour 1 to 7, kept at index n - 1.
    static const std::array<int, 7> colors{0xCCFFFF, 0xFFCCCC, 0x99FFCC, 0x6666CC,
                                           0xCC99CC, 0x6699FF, 0xA07AFA};
    return colors;
}

void writeFlagColor(platform::SettingsStore& store, ProgramState& state, int n, int color)
{
    // The colour is written on its own and at once, not on OK; the re-read then brings the
    // program's custom colours into line with the store.
    settings::writeNumber(store, settings::flagColor(n), color);
    readCustomColors(store, state);
}

void writeDefaultFlagColors(platform::SettingsStore& store, ProgramState& state)
{
    const auto& c = defaultFlagColors();
    using S = Setting;
    // All seven colours go in one writeValues call, followed by a single re-read of the custom
    // colours.
    settings::writeValues(store, {
                                     {S::FlagColor1, number(c[0])},
                                     {S::FlagColor2, number(c[1])},
                                     {S::FlagColor3, number(c[2])},
                                     {S::FlagColor4, number(c[3])},
                                     {S::FlagColor5, number(c[4])},
                                     {S::FlagColor6, number(c[5])},
                                     {S::FlagColor7, number(c[6])},
                                 });
    readCustomColors(store, state);
}

} // namespace pinwell::options
