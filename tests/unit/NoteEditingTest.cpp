// Edits the note commands make to the text: insert at the caret (bullets and
// date stamps), append the clipboard, select all, title from the selection.
#include "notes/NoteEditing.h"

#include "core/FormatPictures.h"
#include "platform/StdDate.h"
#include "support/QtPrint.h"

#include <gtest/gtest.h>

using namespace pinwell;
using namespace pinwell::notes;

namespace {
const QString Stamp = QStringLiteral("05 Jan 2024 09:05: ");
}

TEST(NoteEditingTest, InsertAtTheCaret)
{
    struct Case
    {
        const char* name;
        QString text;
        int caret;
        QString insert;
        int modeBefore;
        QString text2;
        int caret2;
        int modeAfter;
    };
    const QString b = BulletText;
    const std::vector<Case> cases = {
        // Empty (or blank) text: the insert and two blanks, the caret after
        // the insert.
        {"bullet into empty", "", 0, b, BulletRequested, b + "  ", 2, BulletOn},
        {"stamp into empty", "", 0, Stamp, BulletOff, Stamp + "  ", int(Stamp.size()), BulletOff},
        {"into blanks", "   ", 2, b, BulletRequested, b + "  ", 2, BulletOn},
        // At the end: a line of its own, blanks after the caret make way.
        {"end of a line without break", "first line", 10, b, BulletRequested,
         "first line\n" + b + "  ", 13, BulletOn},
        {"end after a break", "a\n", 2, b, BulletRequested, "a\n" + b + "  ", 4, BulletOn},
        {"end before trailing blanks", "abc   ", 3, b, BulletRequested, "abc\n" + b + "  ", 6,
         BulletOn},
        {"stamp at the end keeps bullets on", "x", 1, Stamp, BulletOn, "x\n" + Stamp + "  ",
         2 + int(Stamp.size()), BulletOn},
        {"after an emoji", QStringLiteral("😀"), 2, b, BulletRequested,
         QStringLiteral("😀\n") + b + "  ", 5, BulletOn},
        // At the start of a text.
        {"start of a short text", "ab", 0, b, BulletRequested, b + "ab", 2, BulletOn},
        {"start of a longer text", "hello", 0, b, BulletRequested, b + "hello", 2, BulletOff},
        {"start of a one-character text", "a", 0, b, BulletRequested, b + "a", 2, BulletOn},
        // Inside: the rest of the text stays, also the last character.
        {"before the last character", "abc", 2, b, BulletRequested, "ab\n" + b + "c", 5, BulletOff},
        {"inside after a break", "a\nb", 2, b, BulletRequested, "a\n" + b + "b", 4, BulletOff},
        {"stamp inside", "one two", 3, Stamp, BulletOff, "one\n" + Stamp + " two",
         4 + int(Stamp.size()), BulletOff},
        {"caret beyond the text", "ab", 99, b, BulletRequested, "ab\n" + b + "  ", 5, BulletOn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CaretEdit e = insertAtCaret(c.text, c.caret, c.insert, c.modeBefore);
        EXPECT_EQ(e.text, c.text2);
        EXPECT_EQ(e.caret, c.caret2);
        EXPECT_EQ(e.bulletMode, c.modeAfter);
    }
}

TEST(NoteEditingTest, DateStampIsShortDateTimeAndColon)
{
    ScopedPictureLocale c(QLocale::c());
    const qint32 date = StdDate::fromYmd(2024, 1, 5);
    const qint32 time = StdTime::fromHms(9, 5, 7);
    EXPECT_EQ(dateStamp(date, time), Stamp);
    // In an empty note the caret ends right after ": ".
    const CaretEdit e = insertAtCaret(QString(), 0, dateStamp(date, time), BulletOff);
    EXPECT_EQ(e.text.left(e.caret), Stamp);
    EXPECT_EQ(rightTrimmed(e.text), QStringLiteral("05 Jan 2024 09:05:"));
}

TEST(NoteEditingTest, AppendClipboardSelectAllAndTitle)
{
    EXPECT_EQ(appendClipboard(QStringLiteral("note  "), QStringLiteral("clip\r\nline\rend")),
              QStringLiteral("note\nclip\nline\nend"));
    EXPECT_EQ(appendClipboard(QStringLiteral("   "), QStringLiteral("clip")),
              QStringLiteral("clip"));
    EXPECT_EQ(appendClipboard(QString(), QString()), QString());

    EXPECT_EQ(selectAllLength(QStringLiteral("abc \n x  ")), 7);
    EXPECT_EQ(selectAllLength(QStringLiteral("   ")), 0);

    EXPECT_EQ(titleFromSelection(QStringLiteral("line one\u2029line two")),
              QStringLiteral("line one line two"));
    // 34 letters and an emoji that would be cut in half at 35 UTF-16 units.
    const QString longer = QString(34, QLatin1Char('x')) + QStringLiteral("😀tail");
    EXPECT_EQ(titleFromSelection(longer), QString(34, QLatin1Char('x')) + QStringLiteral("😀"));
}
