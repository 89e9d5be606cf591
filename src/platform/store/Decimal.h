#pragma once

#include <QString>
#include <QtGlobal>

namespace pinwell::store {

// Exact fixed-point number with Places decimal places, held as whole units
// of 10^-Places so sums of money and hours never drift.
template <int Places> struct Decimal
{
    qint64 units = 0;

    static constexpr qint64 scale()
    {
        qint64 s = 1;
        for (int i = 0; i < Places; ++i)
            s *= 10;
        return s;
    }
    static Decimal fromDouble(double v)
    {
        return Decimal{qint64(v * double(scale()) + (v < 0 ? -0.5 : 0.5))};
    }
    double toDouble() const { return double(units) / double(scale()); }
    friend bool operator==(const Decimal&, const Decimal&) = default;
};

} // namespace pinwell::store
