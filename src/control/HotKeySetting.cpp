/*
 * Maps hot-key numbers to their settings, default keys and control-window events, and turns a
 * stored hot-key setting into modifier bits, a key and the text shown beside tray-menu commands.
 * The six definitions sit in one static table that hotKeyByNumber and hotKeyEvent search; the
 * fixed clipboard key is kept outside it.
 */
#include "control/HotKeySetting.h"

#include "control/ControlEvents.h"

namespace pinwell::control {

const std::array<HotKeyDefinition, 6>& configurableHotKeys()
{
    // Show notes (number 6) comes before Hide notes (number 5) here, so a key's text is found by
    // textIndex, not by its position in this array.
    static const std::array<HotKeyDefinition, 6> keys{{
        {Setting::CNHotKey, 'N', 1, ControlEvent::NewNote, " for New Note Hook", 0},
        {Setting::ONHotKey, 'O', 2, ControlEvent::OpenNotes, " for Open Note Hook", 1},
        {Setting::MGHotKey, 'M', 3, ControlEvent::ManageNotes, " for Manages Notes Hook", 2},
        {Setting::FDHotKey, 'F', 4, ControlEvent::FindNotes, " for Find Notes Hook", 3},
        {Setting::UHHotKey, 'U', 6, ControlEvent::ShowNotes, " for UnHide Notes Hook", 5},
        {Setting::HHotKey, 'H', 5, ControlEvent::HideNotes, " for Hide Notes Hook", 4},
    }};
    return keys;
}

const HotKeyDefinition* hotKeyByNumber(int number)
{
    for (const HotKeyDefinition& k : configurableHotKeys())
        if (k.number == number)
            return &k;
    return nullptr;
}

int hotKeyEvent(int number)
{
    // The clipboard key is not in the table, so it is matched first; any other number falls to the
    // table search, and an unknown one yields 0.
    if (number == ClipboardHotKeyNumber)
        return ControlEvent::ClipboardLog;
    const HotKeyDefinition* k = hotKeyByNumber(number);
    return k ? k->event : 0;
}

HotKeySetting HotKeySetting::parse(const QString& value, QChar defaultKey)
{
    QString v = value;
    // Trailing blanks go first, so "110 " reads as "110": Ctrl+Alt with no key.
    while (v.endsWith(QLatin1Char(' ')))
        v.chop(1);
    HotKeySetting s;
    if (v.isEmpty()) {
        s.modifiers = Ctrl | Alt;
        s.key = defaultKey;
    } else {
        if (v.at(0) == QLatin1Char('1'))
            s.modifiers |= Ctrl;
        if (v.size() > 1 && v.at(1) == QLatin1Char('1'))
            s.modifiers |= Alt;
        if (v.size() > 2 && v.at(2) == QLatin1Char('1'))
            s.modifiers |= Shift;
        if (v.size() > 3 && v.at(3) != QLatin1Char(' '))
            s.key = v.at(3);
    }
    // A value with no modifier and no key leaves text empty.
    if (!s.registrable())
        return s; // nothing to show for a key that is not registered
    if (s.modifiers & Ctrl)
        s.text = QStringLiteral("Ctrl");
    // Modifier names are joined by '+' in the order Ctrl, Alt, Shift: "011K" gives "Alt+Shift+K".
    for (const auto& [bit, name] : {std::pair{Alt, "Alt"}, std::pair{Shift, "Shift"}}) {
        if (!(s.modifiers & bit))
            continue;
        if (!s.text.isEmpty())
            s.text += QLatin1Char('+');
        s.text += QLatin1String(name);
    }
    // The '+' is added even when there is no key, so "1" yields "Ctrl+".
    s.text += QLatin1Char('+');
    if (!s.key.isNull())
        s.text += s.key;
    return s;
}

} // namespace pinwell::control
