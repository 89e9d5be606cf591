#pragma once

#include "core/Settings.h"

#include <QChar>
#include <QString>
#include <array>

namespace pinwell::control {

// One configurable hot key: its setting, the key it defaults to, its number,
// the control window's event it posts (a ControlEvent), and the end of its
// error message.
struct HotKeyDefinition
{
    Setting setting;
    char defaultKey;
    int number;
    int event;
    const char* messagePart;
    int textIndex; // index in ProgramState::HotKeyTexts (number - 1)
};

// The six configurable hot keys in the order their settings are read.
const std::array<HotKeyDefinition, 6>& configurableHotKeys();
// The definition with that number; nullptr for the fixed key and unknown numbers.
const HotKeyDefinition* hotKeyByNumber(int number);

// The clipboard log's fixed Ctrl+Alt+P.
inline constexpr int ClipboardHotKeyNumber = 9;
inline constexpr char ClipboardHotKey = 'P';

// The control window's event (a ControlEvent) for a hot-key number, 0 for
// an unknown one.
int hotKeyEvent(int number);

// A hot-key setting read: four characters, the first three "1" or "0" for
// Ctrl, Alt and Shift, the fourth the key (an upper-case letter or digit).
// A blank value means Ctrl + Alt + the default key.
struct HotKeySetting
{
    enum Modifier { Alt = 1, Ctrl = 2, Shift = 4 };

    int modifiers = 0;
    QChar key;    // null when the value names no key
    QString text; // "Ctrl+Alt+N"; "+O" for the bare key O

    static HotKeySetting parse(const QString& value, QChar defaultKey);
    // Something to register: a modifier or a key.
    bool registrable() const { return modifiers != 0 || !key.isNull(); }
};

} // namespace pinwell::control
