// A note window never loses text: a long paste is cut inside its own tab and
// every tab keeps its markers, an older file cut in its markers opens whole,
// a note open in another window is brought forward rather than opened twice,
// and a record rewritten under an open window keeps both texts.
#include "NoteTestHelpers.h"
#include "core/NoteText.h"
#include "core/ProgramState.h"
#include "notes/NoteLock.h"
#include "notes/widgets/NoteTextBox.h"
#include "notes/widgets/NoteWindow.h"
#include "platform/Clock.h"
#include "platform/WindowActivation.h"
#include "platform/settings/SettingsStore.h"
#include "platform/store/Database.h"
#include "platform/testing/ScriptedDialogs.h"
#include "support/QtPrint.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPointer>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace pinwell;
using Scripted = platform::testing::ScriptedDialogs;

namespace {

// Appends the name as a tab: the text, two marker bytes, the name, then one closing marker byte,
// so each tab adds three marker bytes to its stored length.
QByteArray tab(const QByteArray& text, const char* name)
{
    return text + "\xFC\xFB" + name + "\xFD";
}

// The desktop as the tests want it: a list of windows, and the ones asked for.
class FakeActivation : public platform::WindowActivation
{
public:
    // Returned unchanged by topLevelWindows, so a test sets exactly which windows the desktop
    // shows.
    std::vector<platform::DesktopWindow> windows;
    // Not owned; each activate call appends the id here and reports success, so tests can check
    // which window was brought forward.
    std::vector<quint64>* activated;
    explicit FakeActivation(std::vector<quint64>* log) : activated(log) {}
    std::vector<platform::DesktopWindow> topLevelWindows() override { return windows; }
    bool activate(quint64 id) override
    {
        activated->push_back(id);
        return true;
    }
};

// Each test gets its own temporary data folder, a fixed clock and scripted dialogs; the singletons
// it touches are reset on both sides of the test.
class NoteWindowKeepsTextTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    platform::SettingsStore& settings = platform::SettingsStore::user();
    ProgramState& state = ProgramState::instance();
    // The same 10:00 appears in the names the tests expect for conflict tabs and copied notes,
    // such as "10:00 Message 104" and "Stored (10:00)".
    platform::ScopedClock clock{80000, 3600001}; // 10:00
    Scripted* dialogs = nullptr;

    void SetUp() override
    {
        state.reset();
        state.DataDirectory = dir.path();
        state.EntryPer = QStringLiteral("TST");
        // Fills the message table with numbered texts so that default tab names can be expected
        // literally as "Message 104".
        for (int n = 1; n <= 294; ++n)
            state.Translations << QStringLiteral("Message %1").arg(n);
        settings.writeNumber(QString(), QStringLiteral("FirstTimeUse"), 1);
        // Every message box a window raises is recorded here instead of shown; tests read
        // dialogs->calls() to tell whether the user was told.
        dialogs = Scripted::install();
    }
    void TearDown() override
    {
        // Windows a test leaves open are deleted here, so the next test starts with no note window
        // or its lock still held.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<NoteWindow*>(w))
                delete w;
        // Puts back the default activation and logging dialogs, so the fakes installed by one test
        // never reach the next.
        platform::WindowActivation::install(nullptr);
        platform::Dialogs::install(std::make_unique<platform::LoggingDialogs>());
        state.reset();
    }

    QString store(const QByteArray& text, int time)
    {
        // Every note is stored with colour 1; the time doubles as part of the key, so each call in
        // a test passes a new time.
        return pinwell::testing::storeNote(dir.path(), text, time, 1);
    }
    std::optional<Sticky> load(const QString& key)
    {
        return pinwell::testing::loadNote(dir.path(), key);
    }
    NoteWindow* openNote(const QString& key)
    {
        return pinwell::testing::openNoteWindow(key, QStringLiteral("0"));
    }
    // Rewrites the note's text as another program would.
    void writeElsewhere(const QString& key, const QByteArray& text)
    {
        // The key comes from store, so it parses; the record is fetched by its entry key and only
        // the text is replaced.
        const auto k = NoteKey::parse(key);
        StickyTable t(dir.path());
        ASSERT_EQ(t.open(), 0);
        t.rec.ENTRYPER = k->per();
        t.rec.ENTRYDATE = k->date();
        t.rec.ENTRYTIME = k->time();
        ASSERT_EQ(t.get(Sticky::ENTRY_KEY), 0);
        t.rec.NOTETEXT = text;
        ASSERT_EQ(t.put(), 0);
    }
    qint64 noteCount()
    {
        StickyTable t(dir.path());
        // -1 means the table failed to open or count, so a comparison with a real count then
        // fails.
        qint64 n = -1;
        if (t.open() == 0 && t.count(n) != 0)
            n = -1;
        return n;
    }
};

// The stored tabs of a note: (name, text).
std::vector<std::pair<QString, QString>> storedTabs(const Sticky& note)
{
    std::vector<std::pair<QString, QString>> out;
    // The sound header is removed before splitting, so a note with a sound yields only its tabs.
    for (const notes::NoteTab& t :
         notes::splitTabs(notes::splitSoundHeader(note.NOTETEXT, nullptr), QStringLiteral("?")))
        out.emplace_back(t.name, t.text);
    return out;
}

} // namespace

TEST_F(NoteWindowKeepsTextTest, APasteBeyondTheLimitIsCutInItsTabAndEveryTabIsKept)
{
    struct Layout
    {
        const char* what;
        QByteArray stored;
        int edited; // 1-based
        std::vector<QString> names;
    };
    // Two tabs of 12,000 each leave little room, so in the third layout even the empty middle tab
    // fills quickly.
    const QByteArray half(12000, 'h');
    const std::vector<Layout> layouts = {
        {"one tab", tab("short", "Main"), 1, {QStringLiteral("Main")}},
        {"two tabs, pasting into the first",
         tab("one ", "One") + tab("two", "Two"),
         1,
         {QStringLiteral("One"), QStringLiteral("Two")}},
        {"sound header and three tabs, pasting into the middle",
         "![[/tmp/ding.wav]" + tab(half, "A") + tab("", "B") + tab(half, "Cé"),
         2,
         {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("Cé")}},
    };
    // 0 tests a paste that fits exactly, and 1 << 20 one far beyond the limit.
    const int overflows[] = {0, 1, 10, 30, 1 << 20};
    int time = 0;
    for (const Layout& layout : layouts) {
        for (const int over : overflows) {
            SCOPED_TRACE(std::string(layout.what) + ", over by " + std::to_string(over));
            // Fifteen notes in all, three layouts times five overflows, each with its own time and
            // so its own key.
            const QString key = store(layout.stored, ++time);
            QPointer<NoteWindow> w = openNote(key);
            ASSERT_TRUE(w);
            w->selectTab(layout.edited);
            auto* box = w->noteTextBox();
            box->moveCursor(QTextCursor::End);
            // The room left in the edited tab: what roomForTab allows for it beside the other tabs
            // and the sound, minus what the box already holds.
            const int room = notes::roomForTab(w->tabs(), w->openSound(), layout.edited - 1) -
                             notes::storedLength(box->toPlainText());
            // Lines of ten characters and a line end: the cut may fall
            // between CR and LF.
            QString paste = QStringLiteral("123456789\n").repeated((room + over) / 11 + 1);
            paste = notes::cutToStoredLength(paste, room + over);
            // Positive only when the paste really overflows; with over 0 it is zero or below and
            // no tip may show.
            const int leftOut = notes::storedLength(paste) - room;
            QGuiApplication::clipboard()->setText(paste);
            box->paste();

            if (leftOut > 0) {
                ASSERT_EQ(box->tipsShown().size(), 1);
                EXPECT_TRUE(box->tipsShown()[0].contains(QStringLiteral("%L1").arg(leftOut)))
                    << box->tipsShown()[0];
            } else {
                EXPECT_TRUE(box->tipsShown().isEmpty());
            }
            // Full: typing does nothing more, and the tip is not repeated.
            const QString held = box->toPlainText();
            QTest::keyClicks(box, QStringLiteral("zz"));
            QTest::keyClick(box, Qt::Key_Return);
            // The unchanged text is only asserted when at least three characters were left out;
            // the tip count is checked in every case.
            if (leftOut >= 3) {
                EXPECT_EQ(box->toPlainText(), held);
            }
            EXPECT_LE(box->tipsShown().size(), 1);

            // Closing saves the note; the deferred delete must run before the record is read so
            // the save is finished.
            w->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const auto saved = load(key);
            ASSERT_TRUE(saved) << "the note was deleted";
            EXPECT_LE(notes::storedLength(saved->NOTETEXT), notes::StoredTextLimit);
            const auto tabs = storedTabs(*saved);
            ASSERT_EQ(tabs.size(), layout.names.size());
            for (size_t i = 0; i < tabs.size(); ++i)
                EXPECT_EQ(tabs[i].first, layout.names[i]);
            // The start of the paste, cut three stored characters short of the room, must survive
            // in the edited tab.
            EXPECT_TRUE(tabs[size_t(layout.edited - 1)].second.contains(
                notes::cutToStoredLength(paste, std::max(0, room - 3))));

            // Reopened: the same tabs, and closing it deletes nothing.
            QPointer<NoteWindow> again = openNote(key);
            ASSERT_TRUE(again);
            EXPECT_EQ(again->tabs().size(), layout.names.size());
            again->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(load(key).has_value());
        }
    }
}

TEST_F(NoteWindowKeepsTextTest, OlderTextsCutInTheirMarkersOpenWholeAndAreNeverDeleted)
{
    // First: the closing marker is missing after "Mai", and the name is kept. Second: only the
    // first marker byte is there, and the tab gets the default name. Third: the second tab has no
    // markers at all.
    const std::pair<QByteArray, std::vector<std::pair<QString, QString>>> cases[] = {
        {"a single tab\xFC\xFB"
         "Mai",
         {{QStringLiteral("Mai"), QStringLiteral("a single tab")}}},
        {"a single tab\xFC", {{QStringLiteral("Message 104"), QStringLiteral("a single tab")}}},
        {tab("one", "One") + "two, cut in its text",
         {{QStringLiteral("One"), QStringLiteral("one")},
          {QStringLiteral("Message 104"), QStringLiteral("two, cut in its text")}}},
    };
    int time = 100;
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored.toStdString());
        const QString key = store(stored, ++time);
        QPointer<NoteWindow> w = openNote(key);
        ASSERT_TRUE(w);
        ASSERT_EQ(w->tabs().size(), expected.size());
        // The box shows the first tab, so the first expected text is what it must hold.
        EXPECT_EQ(w->textBox()->toPlainText(), expected[0].second);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto saved = load(key);
        // Opening and closing without edits must write the repaired tabs back, never treat the
        // text as empty.
        ASSERT_TRUE(saved) << "a note with text was deleted as empty";
        EXPECT_EQ(storedTabs(*saved), expected);
    }
}

TEST_F(NoteWindowKeepsTextTest, ANoteLongerThanTheLimitIsToldOnceAndCutOnlyAtTheEditedTab)
{
    const QByteArray one(20000, 'a'), two(6000, 'b'), three(3000, 'c');
    // Longer than the store writes: put in by another program, straight into the file.
    const QString key = store("short", 200);
    {
        // The note is written straight into the database, because store keeps texts within the
        // limit and this text goes beyond it.
        auto db =
            store::Database::forThread(QDir(dir.path()).filePath(QStringLiteral("JOTBOX.TPS")));
        ASSERT_EQ(db->ensureOpen(false), 0);
        const QByteArray sql = "UPDATE STICKY SET NOTETEXT = x'" +
                               (tab(one, "One") + tab(two, "Two") + tab(three, "Three")).toHex() +
                               "' WHERE ENTRYTIME = 200;";
        ASSERT_EQ(db->exec(sql.constData()), 0);
    }
    // 20,000 + 6,000 + 3,000 text bytes, 11 bytes of names ("One", "Two", "Three") and 3 marker
    // bytes for each of the three tabs give 29,020.
    ASSERT_EQ(load(key)->NOTETEXT.size(), 29020);
    QPointer<NoteWindow> w = openNote(key);
    ASSERT_TRUE(w);
    ASSERT_EQ(w->tabs().size(), 3u);
    EXPECT_EQ(w->tabs()[1].text.size(), 6000); // not cut on opening
    QCoreApplication::processEvents();
    // The tip appears only after pending events run, and it shows once, on opening.
    ASSERT_EQ(w->noteTextBox()->tipsShown().size(), 1);
    // 29,000 characters of text, 11 of names and 9 marker bytes.
    EXPECT_TRUE(w->noteTextBox()->tipsShown()[0].contains(QStringLiteral("%L1").arg(29020)))
        << w->noteTextBox()->tipsShown()[0];

    // Tab Two becomes the edited tab, so closing cuts only that one.
    w->selectTab(2);
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto saved = load(key);
    ASSERT_TRUE(saved);
    EXPECT_EQ(notes::storedLength(saved->NOTETEXT), notes::StoredTextLimit);
    const auto tabs = storedTabs(*saved);
    ASSERT_EQ(tabs.size(), 3u);
    EXPECT_EQ(tabs[0].second.size(), 20000);
    EXPECT_EQ(tabs[2].second.size(), 3000);
    // 29,020 minus a limit of 25,000 leaves 4,020 to cut, all from tab Two: 6,000 − 4,020 = 1,980.
    EXPECT_EQ(tabs[1].second, QString(6000 - 4020, QLatin1Char('b')));
    EXPECT_EQ(tabs[2].first, QStringLiteral("Three"));
}

TEST_F(NoteWindowKeepsTextTest, ANoteOpenInAnotherWindowComesForwardInsteadOfOpeningTwice)
{
    std::vector<quint64> activated;
    // The raw pointer stays usable after the unique_ptr is moved into install, which takes
    // ownership.
    auto fake = std::make_unique<FakeActivation>(&activated);
    FakeActivation* desk = fake.get();
    platform::WindowActivation::install(std::move(fake));
    const QString key = store(tab("shared", "Main"), 300);

    // Another process holds the note, its window on the desktop.
    notes::NoteLock other;
    // A second lock in this same process stands for the other holder, so the lock file exists
    // before its content is rewritten.
    ASSERT_EQ(other.acquire(dir.path(), key), notes::NoteLock::Result::Taken);
    const QByteArray path = QFile::encodeName(notes::NoteLock::lockPath(dir.path(), key));
    const auto writeHolder = [&](const QByteArray& content) {
        const int fd = ::open(path.constData(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
        ::close(fd);
    };
    // The holder's record names window 77; the desktop also shows window 70 with the same title,
    // so only the window id can pick 77.
    writeHolder("pid=999999\nwindow=77\ntitle=Stored\n");
    desk->windows = {{70, QStringLiteral("Stored"), true, 123},
                     {77, QStringLiteral("Stored"), true, 999999}};
    // No window opens; the holder's window is activated, no note is listed as open and no dialog
    // is shown.
    EXPECT_EQ(openNote(key), nullptr);
    EXPECT_EQ(activated, std::vector<quint64>{77});
    EXPECT_TRUE(state.OpenNotes.empty());
    EXPECT_TRUE(dialogs->calls().empty());

    // Its window hidden: nothing to bring forward, so the user is told; still
    // no second window.
    desk->windows.clear();
    // With the holder's window gone, the user gets one message box and nothing new is activated.
    EXPECT_EQ(openNote(key), nullptr);
    EXPECT_EQ(activated.size(), 1u);
    ASSERT_EQ(dialogs->calls(Scripted::Kind::MessageBox).size(), 1u);
    EXPECT_TRUE(
        dialogs->calls(Scripted::Kind::MessageBox)[0].text.contains(QLatin1String("already open")));

    // Let go (or its process died): the note opens here, and a second open
    // in this process brings this window forward.
    other.release();
    QPointer<NoteWindow> w = openNote(key);
    ASSERT_TRUE(w);
    // The second open within this process returns no window, and activation stays at one call, so
    // the first window is not reopened through the fake.
    EXPECT_EQ(openNote(key), nullptr);
    EXPECT_EQ(state.OpenNotes.size(), 1u);
    EXPECT_EQ(activated.size(), 1u);

    // Closed, it lets go.
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Closing the window removes the lock file, and the note can be opened again straight away.
    EXPECT_FALSE(QFile::exists(QFile::decodeName(path)));
    QPointer<NoteWindow> again = openNote(key);
    EXPECT_TRUE(again);
}

TEST_F(NoteWindowKeepsTextTest, ARecordRewrittenUnderAnOpenWindowKeepsBothTexts)
{
    struct Case
    {
        const char* what;
        QString typed;     // appended in the window; "-" clears it
        QByteArray theirs; // the text written elsewhere
        // False calls periodicSave, which leaves the window open, so only those cases reach the
        // check on the still-open window below.
        bool viaClose;     // closed, or the periodic save
        std::vector<std::pair<QString, QString>> expected;
        bool told;
    };
    const QString main = QStringLiteral("Message 104");
    const Case cases[] = {
        {"both wrote",
         QStringLiteral(" and ours"),
         tab("start and theirs", "Message 104"),
         false,
         {{main, QStringLiteral("start and theirs")},
          {QStringLiteral("10:00 Message 104"), QStringLiteral("start and ours")}},
         true},
        {"both wrote, closing",
         QStringLiteral(" and ours"),
         tab("start and theirs", "Message 104"),
         true,
         {{main, QStringLiteral("start and theirs")},
          {QStringLiteral("10:00 Message 104"), QStringLiteral("start and ours")}},
         true},
        {"only they wrote",
         QString(),
         tab("theirs", "Message 104"),
         true,
         {{main, QStringLiteral("theirs")}},
         false},
        {"ours cleared, theirs kept and not deleted",
         QStringLiteral("-"),
         "theirs, plain",
         true,
         {{main, QStringLiteral("theirs, plain")}},
         false},
    };
    int time = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The message box count is checked for each case, so the records from the previous case
        // are cleared first.
        dialogs->clear();
        // Each case starts from the same one-tab note under a new key.
        const QString key = store(tab("start", "Message 104"), ++time);
        QPointer<NoteWindow> w = openNote(key);
        ASSERT_TRUE(w);
        // "-" stands for clearing the box; an empty string means nothing was typed.
        if (c.typed == QLatin1String("-")) {
            w->textBox()->clear();
        } else if (!c.typed.isEmpty()) {
            w->textBox()->moveCursor(QTextCursor::End);
            w->textBox()->insertPlainText(c.typed);
        }
        // The record changes after the window loaded it and before it saves, so the save finds a
        // text it did not read.
        writeElsewhere(key, c.theirs);
        if (c.viaClose) {
            w->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else {
            w->periodicSave();
        }
        const auto saved = load(key);
        ASSERT_TRUE(saved) << "deleted";
        EXPECT_EQ(storedTabs(*saved), c.expected);
        EXPECT_EQ(dialogs->calls(Scripted::Kind::MessageBox).size(), c.told ? 1u : 0u);
        // The QPointer is null after a close, so this runs only for cases saved while the window
        // stays open.
        if (w) {
            // The window shows what is stored now, and saves it unchanged.
            EXPECT_EQ(w->tabs().size(), c.expected.size());
            EXPECT_EQ(w->textBox()->toPlainText(), QStringLiteral("start and ours"));
            w->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(storedTabs(*load(key)), c.expected);
        }
    }
}

TEST_F(NoteWindowKeepsTextTest, WithNoTabFreeOurTextBecomesANewNote)
{
    // Twelve tabs written elsewhere leave no tab free for our text.
    QByteArray twelve;
    for (int i = 1; i <= 12; ++i)
        twelve += tab("theirs " + QByteArray::number(i), "T");
    const QString key = store(tab("start", "Message 104"), 500);
    QPointer<NoteWindow> w = openNote(key);
    ASSERT_TRUE(w);
    w->textBox()->moveCursor(QTextCursor::End);
    w->textBox()->insertPlainText(QStringLiteral(" and ours"));
    writeElsewhere(key, twelve);
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Their record is kept byte for byte; our text goes into a second record.
    EXPECT_EQ(load(key)->NOTETEXT, twelve);
    EXPECT_EQ(noteCount(), 2);
    StickyTable t(dir.path());
    ASSERT_EQ(t.open(), 0);
    // setPhysical and next walk every record, so the new note is found whatever its key.
    ASSERT_EQ(t.setPhysical(), 0);
    bool found = false;
    while (t.next() == 0)
        if (t.rec.NOTETEXT == tab("start and ours", "Message 104")) {
            found = true;
            // The new note gets the old title with the clock time after it, and the message box
            // names it.
            EXPECT_EQ(t.rec.TITLEBAR, QStringLiteral("Stored (10:00)"));
        }
    EXPECT_TRUE(found);
    const auto told = dialogs->calls(Scripted::Kind::MessageBox);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].text.contains(QLatin1String("Stored (10:00)"))) << told[0].text;
}

TEST_F(NoteWindowKeepsTextTest, AppendClipboardIsCutLikeAPaste)
{
    const QString key = store(tab("first", "One") + tab("second", "Two"), 600);
    QPointer<NoteWindow> w = openNote(key);
    ASSERT_TRUE(w);
    QGuiApplication::clipboard()->setText(QString(1 << 20, QLatin1Char('c')));
    EXPECT_TRUE(w->runCommand(notes::NoteCommand::AppendClipboard));
    // "first", a line end, and what is left of 25,000 after tab Two and the markers.
    const int room = notes::StoredTextLimit - (6 + 3 + 3) - (3 + 3);
    EXPECT_EQ(notes::storedLength(w->textBox()->toPlainText()), room);
    ASSERT_EQ(w->noteTextBox()->tipsShown().size(), 1);
    // The box holds "first" and a line end counted as two, 7, before the clipboard, so 1,048,576 −
    // (24,982 − 7) = 1,023,601 characters are left out.
    EXPECT_TRUE(w->noteTextBox()->tipsShown()[0].contains(
        QStringLiteral("%L1 characters were").arg((1 << 20) - (room - 7))))
        << w->noteTextBox()->tipsShown()[0];
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto tabs = storedTabs(*load(key));
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[1], std::make_pair(QStringLiteral("Two"), QStringLiteral("second")));
    // storedLength counts the line end as two, and the stored tab text is one character shorter
    // than room.
    EXPECT_EQ(tabs[0].second.size(), room - 1); // the line end is CR LF when stored
}
