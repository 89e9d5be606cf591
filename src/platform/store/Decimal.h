#pragma once

#include <QString>
#include <QtGlobal>

namespace pinwell::store {

// Sums and products of decimals: two 13-digit fields multiply to 26 digits,
// beyond 64 bits, and so may a long column of such products.
__extension__ typedef __int128 WideUnits;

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

// a x b in whole units of 10^-Result, rounded half away from zero. Exact for
// any two fields: the product is taken in 128 bits.
template <int Result, int A, int B>
constexpr WideUnits roundedProduct(const Decimal<A>& a, const Decimal<B>& b)
{
    static_assert(A + B >= Result, "the product must have at least the result's places");
    const WideUnits product = WideUnits(a.units) * WideUnits(b.units);
    WideUnits divisor = 1;
    for (int i = 0; i < A + B - Result; ++i)
        divisor *= 10;
    const WideUnits half = divisor / 2;
    return product >= 0 ? (product + half) / divisor : -((-product + half) / divisor);
}

// Units of 10^-places as plain decimal text: "-12.50", "0.00", "3" (places
// 0). Every digit is kept; "-0" is never written.
QString plainDecimalText(WideUnits units, int places);

} // namespace pinwell::store
