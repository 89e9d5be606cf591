#include "core/StartupSettings.h"

#include "core/ProgramState.h"
#include "platform/settings/SettingsStore.h"

namespace pinwell {

namespace {
const QString Main; // the main key

quint8 flag(platform::SettingsStore& s, const char* name)
{
    return quint8(s.readInt(Main, QString::fromLatin1(name)) == 1 ? 1 : 0);
}
} // namespace

void readStartupGroup(platform::SettingsStore& s, ProgramState& st)
{
    auto text = [&](const char* name) { return s.read(Main, QString::fromLatin1(name)); };
    auto number = [&](const char* name) { return s.readInt(Main, QString::fromLatin1(name)); };

    const QString initials = text("UserID").left(3);
    st.EntryPer = initials.leftJustified(3, QLatin1Char(' '));
    st.UserName = text("UserName").left(64);
    st.SortNotes = flag(s, "SortNotes");
    st.PopupSkip = flag(s, "PopupSkip");
    st.PopupFocus = flag(s, "PopupFocus");
    st.TaskOpenLast = number("TaskOpenLast");
    st.PlaySounds = flag(s, "PlaySounds");
    st.InactiveTransparency = number("InactiveTransparency");
    st.NoteAdjustDown = number("NoteAdjustDown");
    st.EnableNetworking = flag(s, "EnableNetworking");
    st.NetworkPort = number("NetworkPort");
    st.NetworkPassword = text("NetworkPassword").left(35);
    st.NetworkHide = flag(s, "NetworkHide");
    st.NetworkSenderName = flag(s, "NetworkSenderName");

    if (text("NewToClipboard").trimmed().isEmpty()) {
        s.writeValues(Main, {
                                {QStringLiteral("ClipboardFilterA"), QStringLiteral("Websites")},
                                {QStringLiteral("ClipboardFilterB"), QStringLiteral("Emails Addresses")},
                                {QStringLiteral("ClipboardFilterC"), QStringLiteral("Messenger Chat")},
                                {QStringLiteral("ClipboardFilter1"), QStringLiteral("url|www.|http:|//")},
                                {QStringLiteral("ClipboardFilter2"), QStringLiteral("@|mailto:")},
                                {QStringLiteral("ClipboardFilter3"), QStringLiteral("said (")},
                                {QStringLiteral("ClipboardHistoryD"), QStringLiteral("7")},
                                {QStringLiteral("NewToClipboard"), QStringLiteral("No")},
                            });
    }
    st.ClipboardFilterA = text("ClipboardFilterA").left(32);
    st.ClipboardFilterB = text("ClipboardFilterB").left(32);
    st.ClipboardFilterC = text("ClipboardFilterC").left(32);
    for (int i = 0; i < 4; ++i)
        st.ClipboardFilters[size_t(i)] =
            s.read(Main, QStringLiteral("ClipboardFilter%1").arg(i)).left(80);
    st.DisableCbHook = number("ClipboardDisable");
    st.ClipboardHistoryC = flag(s, "ClipboardHistoryC");
    st.ClipboardHistoryD = qint16(number("ClipboardHistoryD"));
}

void writeFirstRunFlagNames(platform::SettingsStore& s)
{
    s.writeValues(Main, {
                            {QStringLiteral("Flag1"), QStringLiteral("Temporary Note")},
                            {QStringLiteral("Flag2"), QStringLiteral("Low Priority Task")},
                            {QStringLiteral("Flag3"), QStringLiteral("Current Task")},
                            {QStringLiteral("Flag4"), QStringLiteral("High Priority Task")},
                            {QStringLiteral("Flag5"), QStringLiteral("Archive Note")},
                            {QStringLiteral("Flag6"), QStringLiteral("Contact Information")},
                            {QStringLiteral("Flag7"), QStringLiteral("Private Note")},
                        });
}

void readCustomColors(platform::SettingsStore& s, ProgramState& st)
{
    for (int n = 1; n <= 7; ++n) {
        const int value = s.readInt(Main, QStringLiteral("FlagColor%1").arg(n));
        st.CustomColors[size_t(n - 1)] = value > 0 ? value : 0;
    }
}

} // namespace pinwell
