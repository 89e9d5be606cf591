/*
 * Copies the start-up settings into ProgramState and seeds defaults that a first start lacks.
 * readStartupGroup reads the values in a fixed order. When NewToClipboard is blank, it writes the
 * clipboard defaults before reading them back. The other two functions handle the seven note
 * flags: their names on a first run and their colours afterwards.
 */
#include "core/StartupSettings.h"

#include "core/ProgramState.h"
#include "core/Settings.h"
#include "platform/settings/SettingsStore.h"

namespace pinwell {

using settings::readFlag;
using settings::readInt;
using settings::readText;

void readStartupGroup(platform::SettingsStore& s, ProgramState& st)
{
    // Padded with spaces to at least three characters, so no stored initials give "   " and
    // callers test it trimmed; longer values are not cut.
    st.EntryPer = readText(s, Setting::UserID).leftJustified(3, QLatin1Char(' '));
    st.UserName = readText(s, Setting::UserName);
    st.SortNotes = readFlag(s, Setting::SortNotes);
    st.PopupSkip = readFlag(s, Setting::PopupSkip);
    st.PopupFocus = readFlag(s, Setting::PopupFocus);
    st.TaskOpenLast = readInt(s, Setting::TaskOpenLast);
    st.PlaySounds = readFlag(s, Setting::PlaySounds);
    st.InactiveTransparency = readInt(s, Setting::InactiveTransparency);
    st.NoteAdjustDown = readInt(s, Setting::NoteAdjustDown);
    // "EnableNetworking" is read where it is used, from the settings file.
    st.NetworkPort = readInt(s, Setting::NetworkPort);
    st.NetworkPassword = readText(s, Setting::NetworkPassword);
    st.NetworkHide = readFlag(s, Setting::NetworkHide);
    st.NetworkSenderName = readFlag(s, Setting::NetworkSenderName);

    // NewToClipboard is written along with the other defaults, so this seeding happens only while
    // it is blank. The reads below then see the written values.
    if (readText(s, Setting::NewToClipboard).trimmed().isEmpty()) {
        settings::writeInitial(s, {Setting::ClipboardFilterA, Setting::ClipboardFilterB,
                                   Setting::ClipboardFilterC, Setting::ClipboardFilter1,
                                   Setting::ClipboardFilter2, Setting::ClipboardFilter3,
                                   Setting::ClipboardHistoryD, Setting::NewToClipboard});
    }
    st.ClipboardFilterA = readText(s, Setting::ClipboardFilterA);
    st.ClipboardFilterB = readText(s, Setting::ClipboardFilterB);
    st.ClipboardFilterC = readText(s, Setting::ClipboardFilterC);
    // Four filters, indexes 0 to 3, each named through settings::clipboardFilter.
    for (int i = 0; i < 4; ++i)
        st.ClipboardFilters[size_t(i)] = readText(s, settings::clipboardFilter(i));
    st.DisableCbHook = readFlag(s, Setting::ClipboardDisable);
    st.ClipboardHistoryC = readFlag(s, Setting::ClipboardHistoryC);
    // Held as a 16-bit number in the state.
    st.ClipboardHistoryD = qint16(readInt(s, Setting::ClipboardHistoryD));
}

void writeFirstRunFlagNames(platform::SettingsStore& s)
{
    settings::writeInitial(s, {Setting::Flag1, Setting::Flag2, Setting::Flag3, Setting::Flag4,
                               Setting::Flag5, Setting::Flag6, Setting::Flag7});
}

// Setting numbers run from 1 to 7 and fill slots 0 to 6, so FlagColor1 lands in CustomColors[0].
void readCustomColors(platform::SettingsStore& s, ProgramState& st)
{
    // Values of 0 or less read as 0, the built-in colour.
    for (int n = 1; n <= 7; ++n)
        st.CustomColors[size_t(n - 1)] = readInt(s, settings::flagColor(n));
}

} // namespace pinwell
