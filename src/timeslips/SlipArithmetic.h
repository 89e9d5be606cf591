#pragma once

#include "core/Tables.h"
#include "platform/store/Decimal.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// The arithmetic of time slips, without windows: amounts and totals, the
// rounding menu, the stopwatch and the texts the slip windows show. Hours
// are held in hundredths, rates in units of 10^-5, amounts in cents, all as
// whole numbers: a slip never touches binary floating point.
namespace pinwell::timeslips {

using store::WideUnits;

// Digits a field holds: 13, of which 2 (hours) or 5 (rate) after the point.
inline constexpr int FieldDigits = 13;

// The pictures the windows show the fields in.
inline const QString HoursPicture = QStringLiteral("n-13.2");
inline const QString RatePicture = QStringLiteral("n-18.5");
inline const QString TotalHoursPicture = QStringLiteral("n7.02");
inline const QString TotalAmountPicture = QStringLiteral("n-13.2");

// hours x rate rounded half away from zero to cents.
WideUnits slipAmount(const Sticky3& slip);

// Sums over a note's slips: hours in hundredths, amounts in cents (each
// slip's amount rounded before it is added).
struct SlipTotals
{
    WideUnits hours = 0;
    WideUnits amount = 0;

    void add(const Sticky3& slip);
};
SlipTotals totalsOf(const std::vector<Sticky3>& slips);

// The line under the list: "Hours: 3.50" and, when the amount is not 0,
// six blanks and "Total: 140.00". A sum too wide for its picture is shown
// wider, never as '#'.
QString totalLine(const SlipTotals& totals);

// units (of 10^-places) in a number picture, left-aligned; widened with a
// sign when it does not fit.
QString fittedNumber(WideUnits units, int places, const QString& picture);

// The rounding menu's choices, in menu order.
enum class Rounding { Quarters = 1, Halves = 2, WholeUnits = 3 };
// Hours (hundredths) rounded up to the next quarter, half or whole by their
// magnitude (-2.10 by quarters is -2.25); whole values stay. nullopt when
// the result no longer fits the field.
std::optional<qint64> roundedUp(qint64 hundredths, Rounding rule);

// Real time from a stopwatch start (standard date and time, read in now's
// time zone) to now, in hundredths of a second; 0 for no start or a start
// after now. A run across midnight or a change of the clocks counts what it
// really lasted.
qint64 elapsedHundredths(qint32 startDate, qint32 startTime, const QDateTime& now);
// What stopping the stopwatch adds to the hours, in hundredths: the whole
// hours of the elapsed time plus its minutes / 60 rounded to 0.01.
qint64 stopwatchHundredths(qint64 elapsed);
// "Elapsed: hh:mm", hours past 24 shown as they are ("Elapsed: 26:05").
QString elapsedText(qint64 elapsed);
// The day's name (messages 231 Sunday .. 237 Saturday); empty for no date.
QString weekdayText(qint32 date);

// What the entries show and read. Reading refuses text that is not a
// number, a minus sign the picture has no room for, and more digits than
// the field holds or the picture shows.
QString hoursText(qint64 hundredths);
QString rateText(qint64 rateUnits);
std::optional<qint64> readHours(const QString& text);
std::optional<qint64> readRate(const QString& text);

// The default rate of a new slip as the settings keep it: plain decimal
// text with a '.', read back exactly; what does not read as a rate is 0.
QString rateSettingText(qint64 rateUnits);
qint64 rateFromSetting(const QString& text);

} // namespace pinwell::timeslips
