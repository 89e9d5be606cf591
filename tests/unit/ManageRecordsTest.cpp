// What Manage notes changes in a real notes file: subjects (names refused,
// the rename that carries the user's notes along, deleting one that still
// has notes) and notes (fetched again by key, deleted with their time slips,
// never through a record number that now holds another note).
#include "manage/ManageRecords.h"

#include "core/NoteRecords.h"
#include "core/ProgramState.h"
#include "core/Tables.h"
#include "platform/store/StoreError.h"
#include "support/QtPrint.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using namespace pinwell;
using namespace pinwell::manage;

namespace {

// Runs the Manage notes record functions on notes, subject and time-slip tables in a temporary
// directory, for two users, Me and Other. The fixture helpers open a fresh table object for each
// add or read, so every check reads what is in the file; noteSubjects, slipComments and subjects
// walk their tables in physical order. ProgramState is reset before and after each test, so its
// NotesChanged counter shows whether the function under test marked the notes changed. The subject
// tests cover name checks, insert, rename and delete; the note tests cover fetching and deleting
// by key and record number, including a record number reused after a delete.
const QString Me = QStringLiteral("ABC");
const QString Other = QStringLiteral("XYZ");

class ManageRecordsTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // The program-wide state whose NotesChanged the functions under test set.
    ProgramState& state = ProgramState::instance();

    void SetUp() override { state.reset(); }
    void TearDown() override { state.reset(); }

    qint64 addSubject(const QString& per, const QString& name)
    {
        Sticky2Table t(dir.path());
        EXPECT_EQ(t.open(), 0);
        t.rec.ENTRYPER = per;
        t.rec.SUBJECT = name;
        EXPECT_EQ(t.add(), 0);
        return t.handle().currentRecordNumber();
    }
    // A note; its row as a view would have read it.
    NoteRow addNote(const QString& per, int time, const QString& subject = QString())
    {
        StickyTable t(dir.path());
        EXPECT_EQ(t.open(), 0);
        t.rec.ENTRYPER = per;
        t.rec.ENTRYDATE = 80000;
        t.rec.ENTRYTIME = time;
        t.rec.SUBJECT = subject;
        t.rec.TITLEBAR = QStringLiteral("note %1").arg(time);
        EXPECT_EQ(t.add(), 0);
        NoteRow row;
        row.recno = t.handle().currentRecordNumber();
        row.entryPer = per;
        row.entryDate = 80000;
        row.entryTime = time;
        row.subject = subject;
        row.title = t.rec.TITLEBAR;
        return row;
    }
    // A slip carries the user, date and time of its note; its SUBJECT field holds the comment the
    // tests check.
    void addSlip(const QString& per, int time, const QString& comment)
    {
        Sticky3Table t(dir.path());
        ASSERT_EQ(t.open(), 0);
        t.rec.ENTRYPER = per;
        t.rec.ENTRYDATE = 80000;
        t.rec.ENTRYTIME = time;
        t.rec.SUBJECT = comment;
        ASSERT_EQ(t.add(), 0);
    }
    // Every note's subject by its title.
    std::map<QString, QString> noteSubjects()
    {
        std::map<QString, QString> out;
        StickyTable t(dir.path());
        EXPECT_EQ(t.open(), 0);
        EXPECT_EQ(t.setPhysical(), 0);
        while (t.next() == 0)
            out[t.rec.ENTRYPER + QLatin1Char(' ') + t.rec.TITLEBAR] = t.rec.SUBJECT;
        return out;
    }
    QStringList slipComments()
    {
        QStringList out;
        Sticky3Table t(dir.path());
        EXPECT_EQ(t.open(), 0);
        EXPECT_EQ(t.setPhysical(), 0);
        while (t.next() == 0)
            out << t.rec.SUBJECT;
        return out;
    }
    QStringList subjects()
    {
        QStringList out;
        Sticky2Table t(dir.path());
        EXPECT_EQ(t.open(), 0);
        EXPECT_EQ(t.setPhysical(), 0);
        while (t.next() == 0)
            out << t.rec.ENTRYPER + QLatin1Char(':') + t.rec.SUBJECT;
        // Each subject as user and name, such as "ABC:Work".
        return out;
    }
    qint64 noteCount()
    {
        StickyTable t(dir.path());
        // Stays -1 if counting fails.
        qint64 n = -1;
        EXPECT_EQ(t.open(), 0);
        EXPECT_EQ(t.count(n), 0);
        return n;
    }
};

TEST_F(ManageRecordsTest, SubjectNamesBlankOrAlreadyTheUsersAreRefused)
{
    const qint64 work = addSubject(Me, QStringLiteral("Work"));
    addSubject(Other, QStringLiteral("Garden"));
    struct Case
    {
        const char* name;
        QString text;
        qint64 except;
        SubjectCheck result;
    };
    // except is the record number of a subject being renamed, left out of the comparison; 0 leaves
    // none out. Names compare case-blind, after trailing blanks are dropped and after the cut to
    // 25 characters: "Work" padded to 25 with "xyz" after it is cut back to "Work" and blanks.
    const Case cases[] = {
        {"blank", QString(), 0, SubjectCheck::Blank},
        {"only blanks", QStringLiteral("   "), 0, SubjectCheck::Blank},
        {"the same name", QStringLiteral("Work"), 0, SubjectCheck::Duplicate},
        {"in other letters", QStringLiteral("wORK"), 0, SubjectCheck::Duplicate},
        {"with trailing blanks", QStringLiteral("Work  "), 0, SubjectCheck::Duplicate},
        {"the same after the cut to 25 characters",
         QStringLiteral("Work").leftJustified(25, QLatin1Char(' ')) + QStringLiteral("xyz"), 0,
         SubjectCheck::Duplicate},
        {"another user's name is free", QStringLiteral("Garden"), 0, SubjectCheck::Ok},
        {"a new name", QStringLiteral("Home"), 0, SubjectCheck::Ok},
        {"renaming a subject to itself in other letters", QStringLiteral("WORK"), work,
         SubjectCheck::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int rc = -1;
        EXPECT_EQ(checkSubjectName(dir.path(), Me, c.text, c.except, &rc), c.result);
        // The store result comes back 0 in every case, refusals included.
        EXPECT_EQ(rc, 0);
    }
}

TEST_F(ManageRecordsTest, InsertStampsTheUserAndGivesTheRecord)
{
    qint64 recno = 0;
    ASSERT_EQ(insertSubject(dir.path(), Me, QStringLiteral("Home"), &recno), 0);
    Sticky2 stored;
    ASSERT_EQ(readSubject(dir.path(), recno, &stored), 0);
    EXPECT_EQ(stored.ENTRYPER, Me);
    EXPECT_EQ(stored.SUBJECT, QStringLiteral("Home"));
    EXPECT_EQ(state.NotesChanged, 1);
    // The record after the new one does not exist.
    EXPECT_EQ(readSubject(dir.path(), recno + 1, &stored), store::RecordNotFound);
}

// The rename reaches the user's notes of the old name (in any letter case,
// as the file relates them) and nothing else.
TEST_F(ManageRecordsTest, RenameCarriesOnlyTheUsersNotesOfThatSubject)
{
    const qint64 mine = addSubject(Me, QStringLiteral("Work"));
    addSubject(Other, QStringLiteral("Work"));
    addNote(Me, 1, QStringLiteral("Work"));
    addNote(Me, 2, QStringLiteral("WORK"));
    addNote(Me, 3, QStringLiteral("Home"));
    addNote(Me, 4, QStringLiteral("Workshop"));
    addNote(Other, 5, QStringLiteral("Work"));

    QString oldName;
    // oldName receives the name as stored before the rename.
    ASSERT_EQ(renameSubject(dir.path(), mine, QStringLiteral("Jobs"), &oldName), 0);
    EXPECT_EQ(oldName, QStringLiteral("Work"));
    EXPECT_EQ(state.NotesChanged, 1);

    const std::map<QString, QString> expected = {
        {QStringLiteral("ABC note 1"), QStringLiteral("Jobs")},
        {QStringLiteral("ABC note 2"), QStringLiteral("Jobs")},
        {QStringLiteral("ABC note 3"), QStringLiteral("Home")},
        {QStringLiteral("ABC note 4"), QStringLiteral("Workshop")},
        {QStringLiteral("XYZ note 5"), QStringLiteral("Work")},
    };
    // Notes of Work and WORK follow the rename; Home, Workshop and the other user's Work keep
    // their subject.
    EXPECT_EQ(noteSubjects(), expected);
    // Only the user's subject record is renamed.
    EXPECT_EQ(subjects(), (QStringList{QStringLiteral("ABC:Jobs"), QStringLiteral("XYZ:Work")}));
    // An unknown record number renames nothing, and a null oldName is accepted.
    EXPECT_EQ(renameSubject(dir.path(), mine + 100, QStringLiteral("X"), nullptr),
              store::RecordNotFound);
}

TEST_F(ManageRecordsTest, DeletingASubjectKeepsItsNotesAndTheirSubject)
{
    const qint64 work = addSubject(Me, QStringLiteral("Work"));
    addNote(Me, 1, QStringLiteral("Work"));
    // The lower-case name still finds the note stored under Work.
    EXPECT_TRUE(subjectHasNotes(dir.path(), Me, QStringLiteral("work")));

    ASSERT_EQ(deleteSubject(dir.path(), work), 0);
    EXPECT_TRUE(subjects().isEmpty());
    // The note keeps the subject text of the deleted subject.
    EXPECT_EQ(noteSubjects().at(QStringLiteral("ABC note 1")), QStringLiteral("Work"));
    EXPECT_EQ(state.NotesChanged, 1);
    // Deleting again finds nothing.
    EXPECT_EQ(deleteSubject(dir.path(), work), store::RecordNotFound);
}

TEST_F(ManageRecordsTest, SubjectHasNotesCountsOnlyTheUsersNotesOfThatName)
{
    addNote(Me, 1, QStringLiteral("Work"));
    addNote(Other, 2, QStringLiteral("Garden"));
    addNote(Me, 3, QStringLiteral("Workshop"));
    EXPECT_TRUE(subjectHasNotes(dir.path(), Me, QStringLiteral("Work")));
    // Letter case and trailing blanks do not matter, but a prefix does not match and another
    // user's note of that name does not count.
    EXPECT_TRUE(subjectHasNotes(dir.path(), Me, QStringLiteral("WORK ")));
    EXPECT_FALSE(subjectHasNotes(dir.path(), Me, QStringLiteral("Wor")));
    EXPECT_FALSE(subjectHasNotes(dir.path(), Me, QStringLiteral("Garden")));
    EXPECT_FALSE(subjectHasNotes(dir.path(), Me, QStringLiteral("Zoo")));
}

TEST_F(ManageRecordsTest, DeletingANoteTakesItsTimeSlipsAndMarksTheNotesChanged)
{
    const NoteRow doomed = addNote(Me, 10);
    addNote(Me, 11);
    addSlip(Me, 10, QStringLiteral("slip of 10, first"));
    addSlip(Me, 11, QStringLiteral("slip of 11"));
    addSlip(Me, 10, QStringLiteral("slip of 10, second"));
    addSlip(Other, 10, QStringLiteral("another user's slip"));

    // The note goes with every slip of the same user, date and time; the other user's slip at the
    // same date and time stays.
    ASSERT_EQ(deleteNote(dir.path(), doomed), 0);
    EXPECT_EQ(noteCount(), 1);
    EXPECT_EQ(slipComments(),
              (QStringList{QStringLiteral("slip of 11"), QStringLiteral("another user's slip")}));
    EXPECT_EQ(state.NotesChanged, 1);
    // The deleted note can no longer be fetched, and deleting it again finds nothing.
    EXPECT_FALSE(fetchNote(dir.path(), doomed, nullptr));
    EXPECT_EQ(deleteNote(dir.path(), doomed), store::RecordNotFound);
}

// A record number is handed out again after a delete: the row of a deleted
// note must not reach the note that now has its number.
TEST_F(ManageRecordsTest, AStaleRowChangesNothing)
{
    addNote(Me, 1);
    const NoteRow stale = addNote(Me, 2);
    {
        StickyTable t(dir.path());
        ASSERT_EQ(t.open(), 0);
        t.rec.ENTRYPER = Me;
        t.rec.ENTRYDATE = 80000;
        t.rec.ENTRYTIME = 2;
        ASSERT_EQ(t.get(Sticky::ENTRY_KEY), 0);
        ASSERT_EQ(t.remove(), 0);
    }
    const NoteRow reuser = addNote(Me, 3);
    addSlip(Me, 3, QStringLiteral("slip of 3"));
    // Guards the premise: if the record number is not reused, the test fails instead of passing
    // for nothing.
    ASSERT_EQ(reuser.recno, stale.recno) << "the file no longer reuses numbers: the case is moot";
    // Cleared after the setup, so any later change comes from fetch or delete.
    state.NotesChanged = 0;

    // The stale row's key no longer exists, so neither call touches note 3, and its slip stays.
    EXPECT_FALSE(fetchNote(dir.path(), stale, nullptr));
    EXPECT_EQ(deleteNote(dir.path(), stale), store::RecordNotFound);
    EXPECT_EQ(noteCount(), 2);
    EXPECT_EQ(slipComments(), QStringList{QStringLiteral("slip of 3")});
    EXPECT_EQ(state.NotesChanged, 0);
}

// Two notes may share a key (made in the same hundredth of a second): the
// row's record number tells them apart; a key found once is the row's note
// even when its number changed (the file was replaced by a download).
TEST_F(ManageRecordsTest, FetchTakesTheRowsRecordAmongNotesOfOneKey)
{
    // first and second share the key of user, date 80000 and time 7; single alone has time 8.
    NoteRow first = addNote(Me, 7);
    NoteRow second = addNote(Me, 7);
    const NoteRow single = addNote(Me, 8);
    Sticky got;
    // Among notes of one key the row's record number picks the note.
    ASSERT_TRUE(fetchNote(dir.path(), second, &got));
    EXPECT_EQ(got.TITLEBAR, second.title);

    NoteRow moved = single;
    moved.recno += 1000;
    // A key found once is the row's note even when the record number does not match.
    ASSERT_TRUE(fetchNote(dir.path(), moved, &got));
    EXPECT_EQ(got.ENTRYTIME, 8);

    NoteRow ambiguous = second;
    ambiguous.recno += 1000;
    // A shared key with a record number that matches neither note is refused, for fetch and delete
    // alike.
    EXPECT_FALSE(fetchNote(dir.path(), ambiguous, nullptr));
    EXPECT_EQ(deleteNote(dir.path(), ambiguous), store::RecordNotFound);

    ASSERT_EQ(deleteNote(dir.path(), first), 0);
    // Deleting first leaves second, which still shares its key, and single.
    EXPECT_TRUE(fetchNote(dir.path(), second, nullptr));
    EXPECT_EQ(noteCount(), 2);
}

// The deletion the note window uses too: a note that cannot be deleted keeps
// its slips.
TEST_F(ManageRecordsTest, ANoteThatCannotBeDeletedKeepsItsSlips)
{
    addNote(Me, 1);
    addSlip(Me, 1, QStringLiteral("kept"));
    StickyTable notes(dir.path());
    Sticky3Table slips(dir.path());
    ASSERT_EQ(notes.open(), 0);
    notes.rec.ENTRYPER = Me;
    notes.rec.ENTRYDATE = 80000;
    // The key fields are set but no get positions the table on a record.
    notes.rec.ENTRYTIME = 1;
    // Not positioned on a record: nothing to delete.
    EXPECT_EQ(deleteNoteAndSlips(notes, slips), store::NoMoreRecords);
    EXPECT_EQ(slipComments(), QStringList{QStringLiteral("kept")});
    EXPECT_EQ(noteCount(), 1);
}

} // namespace
