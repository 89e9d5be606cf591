// The subject form: adding, renaming (with the open notes of the subject
// keeping the new name), deleting with and without the form, the Delete
// button greyed while notes are filed under the subject, and names refused.
#include "manage/widgets/GroupHeader.h"

#include "NoteTestHelpers.h"
#include "core/ProgramState.h"
#include "core/Tables.h"
#include "manage/ManageRecords.h"
#include "notes/widgets/GetPasswordWindow.h"
#include "notes/widgets/NoteWindow.h"
#include "platform/Clock.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/ScriptedDialogs.h"
#include "support/QtPrint.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pinwell;
using namespace pinwell::manage;
using Scripted = platform::testing::ScriptedDialogs;
using platform::Dialogs;

namespace {

// The user code stored as ENTRYPER on the user's subjects and notes.
const QString Me = QStringLiteral("TST");

// Each test works in a fresh data directory, with the user set to Me and the language table filled
// with "Message n" placeholders. Scripted dialogs record each question and give queued answers.
class GroupHeaderTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ProgramState& state = ProgramState::instance();
    // A fixed clock, so the stored notes get keys that do not depend on the real time.
    platform::ScopedClock clock{80000, 3600001};
    // Installed anew in SetUp. The tests use this pointer to queue answers and to read the
    // recorded calls.
    Scripted* dialogs = nullptr;

    void SetUp() override
    {
        state.reset();
        state.DataDirectory = dir.path();
        state.EntryPer = Me;
        for (int n = 1; n <= 294; ++n)
            state.Translations << QStringLiteral("Message %1").arg(n);
        platform::SettingsStore::user().writeNumber(QString(), QStringLiteral("FirstTimeUse"), 1);
        dialogs = Scripted::install();
    }
    void TearDown() override
    {
        // A note window takes its password prompt (a window too) with it.
        std::vector<QPointer<QWidget>> notes;
        // Windows are collected first and held by QPointer: deleting one note window can take
        // other windows with it, and delete on a pointer that has become null does nothing.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<NoteWindow*>(w))
                notes.emplace_back(w);
        for (const QPointer<QWidget>& w : notes)
            delete w.data();
        // Puts a logging Dialogs back, so scripted answers do not reach later suites.
        platform::Dialogs::install(std::make_unique<platform::LoggingDialogs>());
        state.reset();
    }

    // Adds a subject record for per and name and returns its record number; the EXPECTs check that
    // the table calls return 0.
    qint64 addSubject(const QString& per, const QString& name)
    {
        Sticky2Table t(dir.path());
        EXPECT_EQ(t.open(), 0);
        t.rec.ENTRYPER = per;
        t.rec.SUBJECT = name;
        EXPECT_EQ(t.add(), 0);
        return t.handle().currentRecordNumber();
    }
    // Stores a note with text "text" at the given time, owned by per and filed under subject, and
    // returns its key as a string.
    QString addNote(const QString& per, int time, const QString& subject)
    {
        return pinwell::testing::storeNote(dir.path(), "text", time, 1, [&](Sticky& s) {
            s.ENTRYPER = per;
            s.SUBJECT = subject;
        });
    }
    // Lists every subject record as "PER:SUBJECT" in physical order. A record that reuses a freed
    // number keeps that slot, as the last test shows.
    QStringList subjects()
    {
        QStringList out;
        Sticky2Table t(dir.path());
        EXPECT_EQ(t.open(), 0);
        EXPECT_EQ(t.setPhysical(), 0);
        while (t.next() == 0)
            out << t.rec.ENTRYPER + QLatin1Char(':') + t.rec.SUBJECT;
        return out;
    }
};

TEST_F(GroupHeaderTest, DeleteIsGreyedWhileTheUserHasANoteOfTheSubject)
{
    struct Case
    {
        const char* name;
        QString notePer; // blank: no note
        QString noteSubject;
        bool deleteEnabled;
    };
    // Only a note of the user under the subject greys Delete, and the match ignores case ("WORK"
    // against "Work"). A note of another user or of another subject does not.
    const Case cases[] = {
        {"no notes", QString(), QString(), true},
        {"a note of the user", Me, QStringLiteral("Work"), false},
        {"in other letters", Me, QStringLiteral("WORK"), false},
        {"only another user's note", QStringLiteral("XYZ"), QStringLiteral("Work"), true},
        {"only a note of another subject", Me, QStringLiteral("Home"), true},
    };
    int time = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir own;
        // Each case swaps in an empty directory, so it does not see the subjects and notes of
        // earlier cases. The swap back at the end leaves the case's files in own, which removes
        // them when it goes out of scope.
        dir.swap(own);
        const qint64 work = addSubject(Me, QStringLiteral("Work"));
        // time++ gives each note its own time, and so its own key.
        if (!c.notePer.isEmpty())
            addNote(c.notePer, time++, c.noteSubject);
        GroupHeader form(SubjectRequest::Change, dir.path(), Me, work);
        ASSERT_TRUE(form.loaded());
        EXPECT_EQ(form.subjectEntry()->text(), QStringLiteral("Work"));
        EXPECT_EQ(form.deleteButton()->isEnabled(), c.deleteEnabled);
        dir.swap(own);
    }
    // An insert form has nothing to delete, so Delete is greyed. The entry starts empty and takes
    // 25 characters, and the title is the 7th entry of the language table.
    GroupHeader insert(SubjectRequest::Insert, dir.path(), Me, 0);
    EXPECT_FALSE(insert.deleteButton()->isEnabled());
    EXPECT_TRUE(insert.subjectEntry()->text().isEmpty());
    EXPECT_EQ(insert.subjectEntry()->maxLength(), 25);
    EXPECT_EQ(insert.windowTitle(), QStringLiteral("Message 7"));
}

TEST_F(GroupHeaderTest, InsertAddsASubjectOfTheUser)
{
    GroupHeader form(SubjectRequest::Insert, dir.path(), Me, 0);
    form.subjectEntry()->setText(QStringLiteral("Home"));
    form.pressOk();
    // QDialog::result is qualified because GroupHeader's own result(), which returns the form's
    // outcome, hides it.
    EXPECT_EQ(form.QDialog::result(), QDialog::Accepted);
    ASSERT_TRUE(form.result().completed);
    EXPECT_EQ(subjects(), QStringList{QStringLiteral("TST:Home")});
    Sticky2 stored;
    // The stored record is read back through the record number the form returned.
    ASSERT_EQ(readSubject(dir.path(), form.result().recno, &stored), 0);
    EXPECT_EQ(stored.SUBJECT, QStringLiteral("Home"));
    // A completed insert sets NotesChanged to 1, and no question was asked.
    EXPECT_EQ(state.NotesChanged, 1);
    EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(GroupHeaderTest, OkRefusesABlankOrDuplicateNameAndTheFormStays)
{
    const qint64 work = addSubject(Me, QStringLiteral("Work"));
    const qint64 home = addSubject(Me, QStringLiteral("Home"));
    struct Case
    {
        const char* name;
        SubjectRequest request;
        qint64 recno;
        QString text;
    };
    // "  " counts as blank, so names are trimmed before the check. "work" and "WORK" clash with
    // "Work", so duplicates are found case-insensitively. Each refusal shows one exclamation box
    // and leaves the form open, with the table and NotesChanged untouched.
    const Case cases[] = {
        {"blank on insert", SubjectRequest::Insert, 0, QStringLiteral("  ")},
        {"duplicate on insert", SubjectRequest::Insert, 0, QStringLiteral("work")},
        {"blank on change", SubjectRequest::Change, home, QString()},
        {"another subject's name on change", SubjectRequest::Change, home, QStringLiteral("WORK")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->clear();
        GroupHeader form(c.request, dir.path(), Me, c.recno);
        form.subjectEntry()->setText(c.text);
        form.pressOk();
        EXPECT_FALSE(form.result().completed);
        EXPECT_NE(form.QDialog::result(), QDialog::Accepted);
        ASSERT_EQ(dialogs->calls().size(), 1u);
        EXPECT_EQ(dialogs->calls()[0].icon, Dialogs::Icon::Exclamation);
        EXPECT_EQ(subjects(),
                  (QStringList{QStringLiteral("TST:Work"), QStringLiteral("TST:Home")}));
        EXPECT_EQ(state.NotesChanged, 0);
    }
    // The subject's own name in other letters is no duplicate.
    GroupHeader form(SubjectRequest::Change, dir.path(), Me, work);
    form.subjectEntry()->setText(QStringLiteral("WORK"));
    form.pressOk();
    EXPECT_TRUE(form.result().completed);
    // The new spelling is stored as typed, and the record keeps its place before Home.
    EXPECT_EQ(subjects(), (QStringList{QStringLiteral("TST:WORK"), QStringLiteral("TST:Home")}));
}

// The rename carries the stored notes along; an open note of the subject
// takes the new name too, so that its next save does not bring the old one
// back, and so does one still asking for its password. An open note of
// another subject keeps its own.
TEST_F(GroupHeaderTest, ARenameSurvivesTheSaveOfAnOpenNote)
{
    const qint64 work = addSubject(Me, QStringLiteral("Work"));
    const QString workNote = addNote(Me, 1, QStringLiteral("Work"));
    const QString homeNote = addNote(Me, 2, QStringLiteral("Home"));
    // A closed note filed as "work" in lower case shows that the stored rename also ignores case.
    const QString closedNote = addNote(Me, 3, QStringLiteral("work"));
    NoteWindow* openWork = pinwell::testing::openNoteWindow(workNote, QStringLiteral("0"));
    NoteWindow* openHome = pinwell::testing::openNoteWindow(homeNote, QStringLiteral("0"));
    ASSERT_TRUE(openWork && openHome);
    // A protected note of the subject, still asking for its password.
    const QString lockedNote =
        pinwell::testing::storeNote(dir.path(), "secret", 4, 1, [](Sticky& s) {
            s.SUBJECT = QStringLiteral("Work");
            s.STOREDID = QStringLiteral("pw");
        });
    // Created with new because the note window is a top-level widget that TearDown deletes.
    auto* asking =
        new NoteWindow(NoteMode::Normal, *NoteArgument::parse(lockedNote), app::noteServices());
    // The note waits at its password prompt and is listed in OpeningNotes, not yet as an open
    // note.
    ASSERT_EQ(asking->open(), NoteWindow::Opening::Asking);
    ASSERT_EQ(state.OpeningNotes.size(), 1u);

    GroupHeader form(SubjectRequest::Change, dir.path(), Me, work);
    form.subjectEntry()->setText(QStringLiteral("Jobs"));
    form.pressOk();
    ASSERT_TRUE(form.result().completed);
    // A change keeps the record number of the subject.
    EXPECT_EQ(form.result().recno, work);
    EXPECT_EQ(state.NotesChanged, 1);
    // Delivers the events the rename posted before the prompt is answered.
    QCoreApplication::sendPostedEvents();

    notes::GetPasswordWindow* prompt = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<notes::GetPasswordWindow*>(w); p && p->isVisible())
            prompt = p;
    ASSERT_NE(prompt, nullptr);
    prompt->passwordEntry()->setText(QStringLiteral("pw"));
    prompt->okButton()->click();
    QCoreApplication::sendPostedEvents();
    // After the right password, this window is registered as the open window of lockedNote.
    ASSERT_EQ(state.findOpenNote(lockedNote), asking->windowId());
    EXPECT_EQ(asking->save(), 0);
    // Its save writes Jobs, the name it took while it was still asking for the password.
    EXPECT_EQ(pinwell::testing::loadNote(dir.path(), lockedNote)->SUBJECT, QStringLiteral("Jobs"));

    EXPECT_EQ(openWork->save(), 0);
    EXPECT_EQ(openHome->save(), 0);
    EXPECT_EQ(pinwell::testing::loadNote(dir.path(), workNote)->SUBJECT, QStringLiteral("Jobs"));
    EXPECT_EQ(pinwell::testing::loadNote(dir.path(), homeNote)->SUBJECT, QStringLiteral("Home"));
    // closedNote was never open, so its stored subject was renamed directly.
    EXPECT_EQ(pinwell::testing::loadNote(dir.path(), closedNote)->SUBJECT, QStringLiteral("Jobs"));
    EXPECT_EQ(subjects(), QStringList{QStringLiteral("TST:Jobs")});
}

TEST_F(GroupHeaderTest, TheFormsDeleteAsksAndDeletes)
{
    struct Case
    {
        int answer;
        bool deleted;
    };
    // Ok deletes and Cancel does not; each round adds a new Work subject.
    for (const Case c : {Case{Dialogs::Ok, true}, Case{Dialogs::Cancel, false}}) {
        SCOPED_TRACE(c.answer);
        dialogs->clear();
        const qint64 work = addSubject(Me, QStringLiteral("Work"));
        GroupHeader form(SubjectRequest::Change, dir.path(), Me, work);
        ASSERT_TRUE(form.deleteButton()->isEnabled());
        dialogs->answerMessageBox(c.answer);
        form.deleteButton()->click();
        ASSERT_EQ(dialogs->calls().size(), 1u);
        const Scripted::Call& asked = dialogs->calls()[0];
        // The question and its title are the 11th and 12th entries of the language table.
        EXPECT_EQ(asked.text, QStringLiteral("Message 11"));
        EXPECT_EQ(asked.title, QStringLiteral("Message 12"));
        EXPECT_EQ(asked.icon, Dialogs::Icon::Exclamation);
        EXPECT_EQ(asked.buttons, Dialogs::Ok | Dialogs::Cancel);
        EXPECT_EQ(form.result().completed, c.deleted);
        EXPECT_EQ(subjects().isEmpty(), c.deleted);
        EXPECT_EQ(form.QDialog::result() == QDialog::Accepted, c.deleted);
        // In the Cancel round the subject is still there, so it is removed by hand and the table
        // ends empty.
        if (!c.deleted) {
            Sticky2Table t(dir.path());
            ASSERT_EQ(t.open(), 0);
            ASSERT_EQ(t.setPhysical(), 0);
            ASSERT_EQ(t.next(), 0);
            ASSERT_EQ(t.remove(), 0);
        }
    }
}

// A delete request shows no form: the question, then the delete. A subject
// with notes may go; its notes keep their subject.
TEST_F(GroupHeaderTest, ADeleteRequestAsksOnlyTheQuestion)
{
    // A note under Work exists; a delete request removes the subject all the same.
    addNote(Me, 1, QStringLiteral("Work"));
    struct Case
    {
        int answer;
        bool deleted;
    };
    // No comes first, so its Work subject stays; the Yes round then adds a second Work subject and
    // deletes it.
    for (const Case c : {Case{Dialogs::No, false}, Case{Dialogs::Yes, true}}) {
        SCOPED_TRACE(c.answer);
        dialogs->clear();
        const qint64 work = addSubject(Me, QStringLiteral("Work"));
        dialogs->answerMessageBox(c.answer);
        const SubjectFormResult result =
            runSubjectForm(nullptr, SubjectRequest::Delete, dir.path(), Me, work);
        EXPECT_EQ(result.completed, c.deleted);
        // A delete request returns record number 0 whether the answer is Yes or No.
        EXPECT_EQ(result.recno, 0);
        ASSERT_EQ(dialogs->calls().size(), 1u);
        EXPECT_EQ(dialogs->calls()[0].kind, Scripted::Kind::MessageBox);
        EXPECT_EQ(dialogs->calls()[0].icon, Dialogs::Icon::Question);
        EXPECT_EQ(dialogs->calls()[0].buttons, Dialogs::Yes | Dialogs::No);
        // The request asks through Dialogs only; no GroupHeader window was created.
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_EQ(qobject_cast<GroupHeader*>(w), nullptr);
    }
    // The first subject stayed (No); the second went (Yes).
    EXPECT_EQ(subjects(), QStringList{QStringLiteral("TST:Work")});
    // This is the key of the note added at the start; its subject is unchanged after the delete.
    EXPECT_EQ(pinwell::testing::loadNote(dir.path(), NoteKey(79000, 1, Me).toString())->SUBJECT,
              QStringLiteral("Work"));
}

// Record numbers are handed out again: a form whose subject went meanwhile
// changes nothing, and neither does a request for another user's record.
TEST_F(GroupHeaderTest, ASubjectGoneOrNotTheUsersIsLeftAlone)
{
    // A subject of another user. When Me asks, neither Change nor Delete touches it, even with Yes
    // queued as the answer to any question.
    const qint64 theirs = addSubject(QStringLiteral("XYZ"), QStringLiteral("Garden"));
    for (const SubjectRequest request : {SubjectRequest::Change, SubjectRequest::Delete}) {
        dialogs->clear();
        dialogs->answerMessageBox(Dialogs::Yes);
        const SubjectFormResult result = runSubjectForm(nullptr, request, dir.path(), Me, theirs);
        EXPECT_FALSE(result.completed);
        EXPECT_EQ(subjects(), QStringList{QStringLiteral("XYZ:Garden")});
    }

    const qint64 work = addSubject(Me, QStringLiteral("Work"));
    // Opened before its record is deleted, while the record still holds "Work".
    GroupHeader form(SubjectRequest::Change, dir.path(), Me, work);
    {
        // Deleted and the number given to another subject while the form is open.
        Sticky2Table t(dir.path());
        ASSERT_EQ(t.open(), 0);
        ASSERT_EQ(t.setPhysical(), 0);
        // Scans the table physically for the record with that number and removes it.
        while (t.next() == 0) {
            if (t.handle().currentRecordNumber() == work) {
                ASSERT_EQ(t.remove(), 0);
            }
        }
    }
    // The new subject must take the freed number for the case to hold, hence the assertion.
    ASSERT_EQ(addSubject(Me, QStringLiteral("Home")), work);
    form.subjectEntry()->setText(QStringLiteral("Jobs"));
    dialogs->clear();
    form.pressOk();
    // OK through the form opened on the old subject completes nothing, and Home keeps its name in
    // Work's old slot.
    EXPECT_FALSE(form.result().completed);
    EXPECT_EQ(subjects(), (QStringList{QStringLiteral("XYZ:Garden"), QStringLiteral("TST:Home")}));
}

} // namespace
