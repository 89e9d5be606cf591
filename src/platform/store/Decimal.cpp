/*
 * Turns a signed count of units into plain decimal text with `places` digits after the point and a
 * leading minus when negative.
 */
#include "platform/store/Decimal.h"

#include <algorithm>

namespace pinwell::store {

QString plainDecimalText(WideUnits units, int places)
{
    const bool negative = units < 0;
    // Through unsigned so that the most negative value has a magnitude too.
    __extension__ typedef unsigned __int128 Magnitude;
    Magnitude magnitude = negative ? Magnitude(0) - Magnitude(units) : Magnitude(units);
    QString digits;
    do {
        digits.append(QChar(u'0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    // Pads with zeros until a digit stands before the point: units -5 with places 2 gives "500",
    // reversed "005", then "0.05" and "-0.05".
    while (digits.size() <= places)
        digits.append(u'0');
    std::reverse(digits.begin(), digits.end());
    if (places > 0)
        digits.insert(digits.size() - places, u'.');
    if (negative)
        digits.prepend(u'-');
    return digits;
}

} // namespace pinwell::store
