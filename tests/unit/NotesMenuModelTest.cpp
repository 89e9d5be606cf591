// The notes submenu of the tray menu: which notes it lists, in which order,
// grouped by subject or not, and the text each is listed by.
#include "control/NotesMenuModel.h"

#include "core/NoteKey.h"
#include "support/QtPrint.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pinwell;
using control::NotesMenuModel;
using Entry = NotesMenuModel::Entry;

namespace {

// The untitled title handed to build and itemText; a note whose title is this string, even with
// trailing blanks, is listed by the start of its text instead.
const QString Untitled = QStringLiteral("Untitled Note");

// Each test gets a fresh temporary folder holding one notes table, and SetUp stops the test if
// that table cannot be opened.
class NotesMenuModelTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // This member is declared after dir, so the folder already exists and has its path when the
    // table is built from it.
    StickyTable notes{dir.path()};
    // Every added note takes the next time. Notes in one test therefore never share a date and
    // time, and their keys stay distinct.
    int nextTime = 100;

    void SetUp() override { ASSERT_EQ(notes.open(), 0); }

    // Adds one note and returns its key. The date is fixed, so the time alone orders the notes in
    // the order they were added.
    QString add(const char* per, const char* subject, const char* title,
                const QByteArray& text = {}, quint8 filed = 0)
    {
        // The record is reset first, so fields set by the previous add cannot carry over into this
        // note.
        notes.clear();
        notes.rec.ENTRYPER = QString::fromLatin1(per);
        notes.rec.ENTRYDATE = 80000;
        notes.rec.ENTRYTIME = nextTime++;
        notes.rec.SUBJECT = QString::fromUtf8(subject);
        notes.rec.TITLEBAR = QString::fromUtf8(title);
        notes.rec.NOTETEXT = text;
        notes.rec.FILED = filed;
        EXPECT_EQ(notes.add(), 0);
        // The key is built from the same date, time and user the note was stored with, so it can
        // be compared with noteKeys().
        return NoteKey(notes.rec.ENTRYDATE, notes.rec.ENTRYTIME, notes.rec.ENTRYPER).toString();
    }

    // The entries as one line each: "[Subject", "]", or "item text".
    static QStringList shape(const NotesMenuModel& m)
    {
        QStringList out;
        for (const Entry& e : m.entries())
            out << (e.kind == Entry::OpenGroup    ? QStringLiteral("[") + e.text
                    : e.kind == Entry::CloseGroup ? QStringLiteral("]")
                                                  : e.text);
        return out;
    }
};

} // namespace

TEST_F(NotesMenuModelTest, GroupsBySubjectInSubjectOrderAndSkipsFiledAndOtherUsers)
{
    const QString b1 = add("WIN", "B", "Beta one");
    const QString a1 = add("WIN", "A", "Alpha one");
    add("WIN", "A", "Filed away", {}, 1);
    const QString a2 = add("win", "a", "Alpha two"); // same subject in another case
    add("ZED", "A", "Someone else's");
    add("WIM", "A", "A neighbour's");

    // b1 was added first but is listed last, so the order is by subject before it is by time.
    // "WIM" and "ZED" are left out, so the user must match exactly apart from case.
    const NotesMenuModel grouped =
        NotesMenuModel::build(notes, QStringLiteral("WIN"), true, Untitled);
    EXPECT_EQ(shape(grouped),
              (QStringList{QStringLiteral("[A"), QStringLiteral("Alpha one"),
                           QStringLiteral("Alpha two"), QStringLiteral("]"), QStringLiteral("[B"),
                           QStringLiteral("Beta one"), QStringLiteral("]")}));
    // noteKeys follows menu order. Group A gives a1 then a2, in the order they were added, and b1
    // follows in group B.
    EXPECT_EQ(grouped.noteKeys(), (std::vector<QString>{a1, a2, b1}));

    const NotesMenuModel flat =
        NotesMenuModel::build(notes, QStringLiteral("WIN"), false, Untitled);
    EXPECT_EQ(shape(flat), (QStringList{QStringLiteral("Alpha one"), QStringLiteral("Alpha two"),
                                        QStringLiteral("Beta one")}));
    // Only notes are counted. Group markers do not add to the total, so the count is 3 for the
    // same notes that make seven grouped entries.
    EXPECT_EQ(flat.noteCount(), 3);
}

TEST_F(NotesMenuModelTest, BracesInSubjectsAreBlanksAndAUserWithoutNotesGetsNothing)
{
    add("WIN", "Work{home", "One");
    const NotesMenuModel m = NotesMenuModel::build(notes, QStringLiteral("WIN"), true, Untitled);
    // "Work{home" is listed as "Work home": the brace becomes a blank.
    EXPECT_EQ(shape(m), (QStringList{QStringLiteral("[Work home"), QStringLiteral("One"),
                                     QStringLiteral("]")}));
    // A user with no notes gets no entries at all, not even an empty group.
    EXPECT_TRUE(
        NotesMenuModel::build(notes, QStringLiteral("NOB"), true, Untitled).entries().empty());
}

TEST(NotesMenuItemTextTest, TitleOrStartOfTextCutAndCleaned)
{
    // The cases trace the rules. A title is cut to 34 characters, as in "A title that is longer
    // than thirty". A "{" becomes a blank and a "}" stays. Text is cut to 30 characters, trailing
    // blanks are dropped and " ..." is added. CR LF becomes one blank. The sound header and the
    // markers are dropped, and only "Tab text" before the markers is kept.
    const struct
    {
        const char* title;
        QByteArray text;
        const char* expected;
    } cases[] = {
        {"Shopping list", "ignored", "Shopping list"},
        {"A title that is longer than thirty-four", "", "A title that is longer than thirty"},
        {"Odd {braces}", "", "Odd  braces}"},
        {"Fish & chips", "", "Fish & chips"}, // escaped only where the menu shows it
        // No title, or the untitled title: the start of the text.
        {"", "Call the plumber about the kitchen tap", "Call the plumber about the kit ..."},
        {"Untitled Note", "Short", "Short ..."},
        {"Untitled Note   ", "Line one\r\nline two", "Line one line two ..."},
        // The stored form's sound header and tab markers are not text.
        {"", "![[bell.wav]Tab text\xFC\xFBMain\xFD", "Tab text ..."},
        {"", "Trailing blanks                    x", "Trailing blanks ..."},
    };
    for (const auto& c : cases) {
        // A failure is labelled with the expected text, so the case that failed can be found.
        SCOPED_TRACE(c.expected);
        // The note is default built, and only its title and text are set for each case.
        Sticky note;
        note.TITLEBAR = QString::fromUtf8(c.title);
        note.NOTETEXT = c.text;
        EXPECT_EQ(NotesMenuModel::itemText(note, Untitled), QString::fromUtf8(c.expected));
    }
}
