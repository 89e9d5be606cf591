#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QSize>

namespace pinwell::platform {

// Window layouts are given in dialog units: a quarter of the font's average
// character width across, an eighth of its height down.
class DialogUnits
{
public:
    explicit DialogUnits(const QFont& font)
    {
        const QFontMetrics m(font);
        const QString sample =
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        m_x = double(m.horizontalAdvance(sample)) / double(sample.size()) / 4.0;
        m_y = double(m.height()) / 8.0;
    }
    int x(int units) const { return int(units * m_x + 0.5); }
    int y(int units) const { return int(units * m_y + 0.5); }
    QSize size(int w, int h) const { return {x(w), y(h)}; }

private:
    double m_x;
    double m_y;
};

} // namespace pinwell::platform
