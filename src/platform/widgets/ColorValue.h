#pragma once

#include <QColor>

namespace pinwell::platform {

// Stored colour numbers have red in the low byte, then green, then blue.
inline QColor colorFromValue(int value)
{
    return QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff);
}

inline int valueFromColor(const QColor& c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

} // namespace pinwell::platform
