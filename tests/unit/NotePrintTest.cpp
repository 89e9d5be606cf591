// What a printed note holds, without a printer: exact amounts and totals,
// decimal texts, and which text prints.
#include "notes/NotePrint.h"

#include "core/NoteText.h"
#include "notes/NoteTextExport.h"

#include <gtest/gtest.h>
#include <limits>

using namespace pinwell;
using namespace pinwell::notes;

// Hours carry two places and the rate five, so the exact product has seven places and is divided
// by 10^5 into cents. For example, 150 × 4000000 = 600000000, or 6000 cents, and 115 × 110000 =
// 12650000 gives 126.5, which rounds to 127. The widest fields multiply to 10^25 − 11×10^12 + 1,
// which in cents is 10^20 − 110000000.
TEST(NotePrintTest, AmountsAreExactAndRoundHalfAwayFromZero)
{
    const struct
    {
        qint64 hours; // hundredths
        qint64 rate;  // 100,000ths
        Cents cents;
    } cases[] = {
        {150, 4000000, 6000},   // 1.50 × 40.00
        {25, 3333300, 833},     // 0.25 × 33.333
        {115, 110000, 127},     // 1.15 × 1.1: 1.265 (binary floating point gives 1.26)
        {1, 50000, 1},          // 0.01 × 0.5: half a cent rounds up
        {-125, 1000400, -1251}, // -1.25 × 10.004: by magnitude
        {-1, 50000, -1},        {0, 99999999999, 0},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(slipAmountCents(store::Decimal<2>{c.hours}, store::Decimal<5>{c.rate}) ==
                    c.cents)
            << c.hours << " x " << c.rate;
    // The widest the fields hold: past 64 bits even in cents.
    EXPECT_EQ(
        store::plainDecimalText(
            slipAmountCents(store::Decimal<2>{999999999999}, store::Decimal<5>{9999999999999}), 2),
        QStringLiteral("999999999998900000.00"));
}

// Three slips of 0.005 each round to a cent apiece, so the total is 3 + 6000 = 6003 cents.
// Rounding only the sum, 60.015, would give 6002.
TEST(NotePrintTest, TotalsSumTheRoundedAmounts)
{
    std::vector<Sticky3> slips(3);
    for (Sticky3& s : slips) {
        s.HOURS.units = 1;    // 0.01 hours
        s.RATE.units = 50000; // at 0.5: 0.005 each, a cent when rounded
    }
    slips.push_back({});
    slips.back().HOURS.units = 150;
    slips.back().RATE.units = 4000000;
    const Timesheet sheet = timesheetOf(slips);
    // 1 + 1 + 1 + 150 hundredths of an hour.
    EXPECT_EQ(sheet.totalHours, 153);
    EXPECT_TRUE(sheet.totalAmount == 6003);
    EXPECT_EQ(sheet.lines.size(), 4u);
}

// The text is the unit count with the point set `places` digits from the right, zero-padded so
// that 5 at two places reads 0.05. The qint64 minimum has no positive qint64 magnitude, yet it
// must still print.
TEST(NotePrintTest, DecimalTexts)
{
    const struct
    {
        qint64 units;
        int places;
        const char* text;
    } cases[] = {
        {6833, 2, "68.33"},
        {-1251, 2, "-12.51"},
        {5, 2, "0.05"},
        {0, 2, "0.00"},
        {3333300, 5, "33.33300"},
        {-5, 5, "-0.00005"},
        {42, 0, "42"},
        {std::numeric_limits<qint64>::min(), 2, "-92233720368547758.08"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store::plainDecimalText(c.units, c.places), QString::fromLatin1(c.text));
}

// printedText takes the tab list, a tab number and whether all tabs are wanted.
TEST(NotePrintTest, TheTextThatPrints)
{
    const std::vector<NoteTab> tabs = {
        {1, QStringLiteral("One"), {}, QStringLiteral("first\nline")},
        {2, QStringLiteral("Two"), {}, QStringLiteral("second")},
    };
    EXPECT_EQ(printedText(tabs, 2, false), QStringLiteral("second"));
    // No tab is numbered 9, so the first tab prints.
    EXPECT_EQ(printedText(tabs, 9, false), QStringLiteral("first\nline"));
    // With all tabs, each tab's name line is followed by its text, all joined by line feeds.
    EXPECT_EQ(printedText(tabs, 1, true), QStringLiteral("One\nfirst\nline\nTwo\nsecond"));
    // A single tab prints without its name, even when all tabs are asked for.
    EXPECT_EQ(printedText({tabs[0]}, 1, true), QStringLiteral("first\nline"));
    EXPECT_EQ(printedText({}, 1, true), QString());
}
