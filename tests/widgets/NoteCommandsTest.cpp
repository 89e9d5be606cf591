// The commands of a note window offscreen, against a real notes file: the
// menu and its numbers, the toolbar, the keys, the banner, and what each
// command leaves in the window and in the stored note.
#include "NoteTestHelpers.h"
#include "core/FormatPictures.h"
#include "core/NoteKey.h"
#include "core/ProgramState.h"
#include "notes/NoteEditing.h"
#include "notes/NotePlacement.h"
#include "notes/widgets/NoteWindow.h"
#include "platform/Clock.h"
#include "platform/EventSound.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/ScriptedDialogs.h"
#include "platform/widgets/DesktopServices.h"
#include "support/QtPrint.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

using namespace pinwell;
using notes::NoteCommand;
using Scripted = platform::testing::ScriptedDialogs;

namespace {

// Keeps what the window asked of the desktop instead of doing it.
struct DesktopLog
{
    // URLs handed to openUrl, in call order.
    std::vector<QUrl> urls;
    // Program and arguments of each startProgram call, in call order.
    std::vector<std::pair<QString, QStringList>> programs;
};

// Records each desktop request instead of carrying it out, and reports success for every one.
class RecordingDesktop : public platform::DesktopServices
{
public:
    explicit RecordingDesktop(DesktopLog* log) : m_log(log) {}
    bool openUrl(const QUrl& url) override
    {
        m_log->urls.push_back(url);
        return true;
    }
    bool startProgram(const QString& program, const QStringList& arguments) override
    {
        m_log->programs.emplace_back(program, arguments);
        return true;
    }

private:
    // Points at the fixture's log; it is installed in SetUp and replaced with nullptr in TearDown.
    DesktopLog* m_log;
};

QByteArray tab(const char* text, const char* name)
{
    // One stored tab: the tab's text, a two-byte marker, the tab's name and a closing byte. Tabs
    // are concatenated in order, and NOTETEXT is compared against this layout.
    return QByteArray(text) + "\xFC\xFB" + name + "\xFD";
}

// Each test gets a fresh data directory, a fixed clock, the C locale, "Message n" translations,
// scripted dialogs and the recording desktop. Notes are stored first and then opened. Commands are
// driven by menu entry number, toolbar button or Ctrl key, and checked in the window and in the
// stored record.
class NoteCommandsTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    platform::SettingsStore& settings = platform::SettingsStore::user();
    ProgramState& state = ProgramState::instance();
    platform::ScopedClock clock{80000, 3600001}; // 9 January 2020, 10:00
    ScopedPictureLocale locale{QLocale::c()};
    Scripted* dialogs = nullptr;
    DesktopLog desktop;

    void SetUp() override
    {
        state.reset();
        state.DataDirectory = dir.path();
        state.EntryPer = QStringLiteral("TST");
        // Translation n sits at index n-1, so an expected text such as "Message 16" names the
        // message the window used.
        for (int n = 1; n <= 300; ++n)
            state.Translations << QStringLiteral("Message %1").arg(n);
        // Removing these settings gives every test the defaults, with networking off and no labels
        // for the colour flags.
        for (const char* name : {"DefaultColor", "AutoTitle", "HideToolbar", "SmallTitleBar",
                                 "FontFace", "ConfirmDelete", "EnableNetworking", "Flag1", "Flag2",
                                 "Flag3", "Flag4", "Flag5", "Flag6", "Flag7"})
            settings.remove(QString(), QString::fromLatin1(name));
        settings.writeNumber(QString(), QStringLiteral("FirstTimeUse"), 1);
        dialogs = Scripted::install();
        // From here on, links and program starts land in `desktop` instead of reaching the
        // machine.
        platform::DesktopServices::install(std::make_unique<RecordingDesktop>(&desktop));
    }
    void TearDown() override
    {
        // Deletes every note window still open, since some tests open more than one.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<NoteWindow*>(w))
                delete w;
        platform::Dialogs::install(std::make_unique<platform::LoggingDialogs>());
        platform::DesktopServices::install(nullptr);
        state.reset();
    }

    QString store(const QByteArray& text, int time = 1, int color = 3,
                  const std::function<void(Sticky&)>& more = {})
    {
        // Returns the stored note's key. `time` keeps keys apart when a test stores several notes,
        // and `color` becomes the note's colour.
        return pinwell::testing::storeNote(dir.path(), text, time, color, more);
    }
    std::optional<Sticky> load(const QString& key)
    {
        // Empty when the key is no longer in the file, which is how tests check a deletion.
        return pinwell::testing::loadNote(dir.path(), key);
    }
    void addSlip(int noteTime, qint32 date, const QString& comment, qint64 hours, qint64 rate)
    {
        // Adds a time slip to Sticky3Table for the note stored with ENTRYTIME `noteTime`. HOURS
        // and RATE take raw units, scaled on output.
        Sticky3Table slips(dir.path());
        ASSERT_EQ(slips.open(), 0);
        slips.rec.ENTRYPER = QStringLiteral("TST");
        slips.rec.ENTRYDATE = 79000;
        slips.rec.ENTRYTIME = noteTime;
        slips.rec.LOGDATE = date;
        slips.rec.SUBJECT = comment;
        slips.rec.HOURS.units = hours;
        slips.rec.RATE.units = rate;
        ASSERT_EQ(slips.add(), 0);
    }
    NoteWindow* openNote(const QString& key, const QString& mode = QStringLiteral("0"))
    {
        // Mode "0" opens the note normally; mode "1" opens it with its alarm due and the banner
        // shown.
        return pinwell::testing::openNoteWindow(key, mode);
    }
    static void setCaret(NoteWindow* w, int position)
    {
        QTextCursor c = w->textBox()->textCursor();
        c.setPosition(position);
        w->textBox()->setTextCursor(c);
    }
    static void ctrl(NoteWindow* w, Qt::Key key)
    {
        // Ctrl shortcuts go to the text box, where the window handles them.
        QTest::keyClick(w->textBox(), key, Qt::ControlModifier);
    }
    // Every command action of a menu and its submenus, by entry number.
    static std::map<int, QAction*> actions(QMenu* menu)
    {
        // Walks submenus recursively and keys every action that carries data by its number.
        // std::map::merge keeps the first action if a number repeats.
        std::map<int, QAction*> out;
        for (QAction* a : menu->actions()) {
            if (a->menu())
                out.merge(actions(a->menu()));
            else if (a->data().isValid())
                out[a->data().toInt()] = a;
        }
        return out;
    }
    // Runs `answer` on the pop-up menu that the next step opens.
    static void onNextPopup(std::function<void(QMenu*)> answer)
    {
        // Polls every 10 ms, up to 200 times, for the popup that the next step opens. The counter
        // is freed on whichever path ends the polling: answering the menu or giving up.
        auto* tries = new int(0);
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [answer, tries, poll] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                answer(menu);
                delete tries;
            } else if (++*tries < 200) {
                QTimer::singleShot(10, *poll);
            } else {
                ADD_FAILURE() << "no pop-up menu opened";
                delete tries;
            }
        };
        QTimer::singleShot(0, *poll);
    }
};

} // namespace

TEST_F(NoteCommandsTest, MenuNumbersWithNetworkingOffAndWithThreeAddresses)
{
    // Flag2 labels colour 2. The label follows a tab in the colour's entry, with & doubled so it
    // shows as a literal ampersand.
    settings.write(QString(), QStringLiteral("Flag2"), QStringLiteral("R&D"));
    NoteWindow* w = openNote(store("x"));
    ASSERT_NE(w, nullptr);
    {
        std::unique_ptr<QMenu> menu(w->buildMenu(nullptr));
        const auto byNumber = actions(menu.get());
        QMenu* colours = nullptr;
        // The colours submenu is found by its text: message 29 with the Ctrl+Up shortcut.
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("Message 29\tCtrl+Up"))
                colours = a->menu();
        ASSERT_NE(colours, nullptr);
        std::vector<int> numbers;
        for (QAction* a : colours->actions())
            numbers.push_back(a->data().toInt());
        // With networking off, colours 1 to 7 are entries 9 to 15, so colour n is entry 8+n; entry
        // 12 is colour 4.
        EXPECT_EQ(numbers, (std::vector<int>{9, 10, 11, 12, 13, 14, 15}));
        EXPECT_EQ(byNumber.at(10)->text(), QStringLiteral("Message 16\t(R&&D)"));
        // The last entry is 26, and there is no Send To entry with networking off.
        EXPECT_EQ(byNumber.rbegin()->first, 26);
        for (const QAction* a : menu->actions())
            EXPECT_NE(a->text(), QStringLiteral("Send To"));
    }
    EXPECT_TRUE(w->chooseMenuEntry(12)); // colour 4
    EXPECT_EQ(w->record().USECOLOR, 4);
    EXPECT_EQ(w->textBox()->palette().color(QPalette::Base), QColor(255, 164, 164));

    // Three entries, added out of order: listed in address-book order.
    {
        // Address-book entries written in the order Cleo, Anna, Ben.
        Sticky4Table book(dir.path());
        ASSERT_EQ(book.open(), 0);
        for (const char* name : {"Cleo", "Anna", "Ben"}) {
            book.clear();
            book.rec.CONNECTIONNAME = QString::fromLatin1(name);
            book.rec.LOCATION = QStringLiteral("Lab & Co");
            ASSERT_EQ(book.add(), 0);
        }
    }
    // With networking on, the three addresses take entries 9 to 11 in book order. The colours
    // (messages 15 to 21) move to 12 to 18, so entry 18 is colour 7.
    settings.writeNumber(QString(), QStringLiteral("EnableNetworking"), 1);
    std::unique_ptr<QMenu> menu(w->buildMenu(nullptr));
    const auto byNumber = actions(menu.get());
    EXPECT_EQ(byNumber.at(9)->text(), QStringLiteral("Anna - Lab && Co"));
    EXPECT_EQ(byNumber.at(10)->text(), QStringLiteral("Ben - Lab && Co"));
    EXPECT_EQ(byNumber.at(12)->text(), QStringLiteral("Message 15"));
    EXPECT_EQ(byNumber.at(18)->text(), QStringLiteral("Message 21"));
    EXPECT_TRUE(byNumber.at(10)->isEnabled());

    // Entry 10 sends to the second entry.
    int sentTo = 0;
    // It sends the text as the box shows it, not as it was last saved.
    QString sentText;
    // Receives the address's position in the book, so entry 10 gives 2. currentTab() counts from
    // 1, hence the -1.
    w->services().sendTo = [&](notes::NoteDocument& note, QWidget* parent, int entry) {
        sentTo = entry;
        sentText = note.tabs()[size_t(note.currentTab() - 1)].text;
        EXPECT_EQ(parent, w);
    };
    w->textBox()->setPlainText(QStringLiteral("typed just now"));
    EXPECT_TRUE(w->chooseMenuEntry(10));
    EXPECT_EQ(sentTo, 2);
    EXPECT_EQ(sentText, QStringLiteral("typed just now"));
    EXPECT_TRUE(w->chooseMenuEntry(18));
    EXPECT_EQ(w->record().USECOLOR, 7);
}

TEST_F(NoteCommandsTest, HandOversAreGreyedUntilTheirWindowsExist)
{
    NoteWindow* w = openNote(store("x"));
    ASSERT_NE(w, nullptr);
    std::unique_ptr<QMenu> menu(w->buildMenu(nullptr));
    const auto byNumber = actions(menu.get());
    // With the program's services every hand-over is on (8: E-mail, 17:
    // Properties, 19 and 20: time slips, 24: Attach, 25: Print) ...
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 16, 17, 19, 20, 21, 22, 23, 24, 25, 26})
        EXPECT_TRUE(byNumber.at(n)->isEnabled()) << n;
    EXPECT_TRUE(w->toolbarButton(NoteWindow::PrintButton)->isEnabled());
    EXPECT_TRUE(w->toolbarButton(NoteWindow::PropertiesButton)->isEnabled());
    // ... and one whose window is not there is greyed, its key doing nothing.
    for (notes::NoteServices::HandOver* h :
         {&w->services().email, &w->services().properties, &w->services().timeSlips,
          &w->services().newTimeSlip, &w->services().print})
        *h = {};
    {
        std::unique_ptr<QMenu> greyed(w->buildMenu(nullptr));
        const auto off = actions(greyed.get());
        for (int n : {8, 17, 19, 20, 25})
            EXPECT_FALSE(off.at(n)->isEnabled()) << n;
    }
    // Ctrl+P and Ctrl+E with empty hand-overs must do nothing.
    ctrl(w, Qt::Key_P);
    ctrl(w, Qt::Key_E);

    // The properties window, once it exists, may rename and remove tabs:
    // the window shows its tabs again afterwards.
    int ran = 0;
    w->services().properties = [&](notes::NoteDocument& note, QWidget* parent) {
        ++ran;
        EXPECT_EQ(parent, w);
        EXPECT_EQ(note.tabs()[0].text, QStringLiteral("edited")); // the box came first
        note.record().TITLEBAR = QStringLiteral("Renamed");
        note.setCurrentText(QStringLiteral("set by properties"));
        note.addTab(QStringLiteral("Second"));
    };
    w->textBox()->setPlainText(QStringLiteral("edited"));
    // Ctrl+R runs properties once. Afterwards the window shows the document's tabs again (two),
    // the current tab's text and the new title, and counts as changed.
    ctrl(w, Qt::Key_R);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(w->tabs()[0].text, QStringLiteral("set by properties"));
    EXPECT_EQ(w->tabBar()->count(), 2);
    EXPECT_EQ(w->textBox()->toPlainText(), w->tabs()[size_t(w->currentTab() - 1)].text);
    EXPECT_TRUE(w->windowTitle().contains(QStringLiteral("Renamed")));
    EXPECT_TRUE(w->isDirty());
}

TEST_F(NoteCommandsTest, EmailAndWebEntriesOpenThroughTheDesktop)
{
    // The address contains an &, and the web address has no scheme and contains a space.
    NoteWindow* w = openNote(store("x", 1, 3, [](Sticky& s) {
        s.EMAIL = QStringLiteral("ann&bob@example.org");
        s.WEB = QStringLiteral("www.example.org/a page");
    }));
    ASSERT_NE(w, nullptr);
    std::unique_ptr<QMenu> menu(w->buildMenu(nullptr));
    const auto byNumber = actions(menu.get());
    // The address and the link appear with & doubled, as the last two actions after a separator.
    EXPECT_EQ(byNumber.at(27)->text(), QStringLiteral("ann&&bob@example.org"));
    EXPECT_EQ(byNumber.at(28)->text(), QStringLiteral("www.example.org/a page"));
    EXPECT_TRUE(menu->actions().at(menu->actions().size() - 3)->isSeparator());

    // E-mail opens a mailto URL with the address as its path. The web entry gets http, with the
    // space kept in the path.
    EXPECT_TRUE(w->chooseMenuEntry(27));
    EXPECT_TRUE(w->chooseMenuEntry(28));
    ASSERT_EQ(desktop.urls.size(), 2u);
    EXPECT_EQ(desktop.urls[0].scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(desktop.urls[0].path(), QStringLiteral("ann&bob@example.org"));
    EXPECT_EQ(desktop.urls[1].scheme(), QStringLiteral("http"));
    EXPECT_EQ(desktop.urls[1].host(), QStringLiteral("www.example.org"));
    EXPECT_EQ(desktop.urls[1].path(), QStringLiteral("/a page"));
}

TEST_F(NoteCommandsTest, SaveAsTextWritesEveryTabAndTheTimeSlips)
{
    // Messages 115 and 219 are renamed; the export's other headings stay "Message n".
    state.Translations[115 - 1] = QStringLiteral("Date");
    state.Translations[219 - 1] = QStringLiteral("Time Slips");
    const QString key = store(tab("Erster Reiter: Grüße", "One") + tab("second", "Two") +
                              tab("third\r\nline", "Three"));
    // Note 1's slips. 150 hours units print as 1.5 and a rate of 4000000 as 40, giving 1.5 × 40 =
    // 60. The second slip gives 0.25 × 12.34567 ≈ 3.086, printed as 3.09. The slip with time 2
    // belongs to another note and is left out.
    addSlip(1, 80000, QStringLiteral("Planning"), 150, 4000000);
    addSlip(1, 80001, QStringLiteral("Review, \"final\""), 25, 1234567);
    addSlip(2, 80001, QStringLiteral("another note's"), 100, 100000);
    NoteWindow* w = openNote(key);
    ASSERT_NE(w, nullptr);
    w->selectTab(2);
    // Unsaved text typed on tab 2; the export uses it instead of the stored "second".
    w->textBox()->setPlainText(QStringLiteral("second, typed 日本"));

    // A name without an extension gets ".txt" added.
    dialogs->answerFileName(dir.filePath(QStringLiteral("export")));
    // Entry 7 writes UTF-8 with CRLF line ends: each tab's text and a blank line, then the Time
    // Slips heading and a comma-separated table. Comments are quoted, with inner quotes doubled.
    EXPECT_TRUE(w->chooseMenuEntry(7));
    const auto asked = dialogs->calls(Scripted::Kind::SaveFile);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("File to Save"));
    EXPECT_EQ(asked[0].options, QStringList{QStringLiteral("Text|*.TXT")});
    QFile file(dir.filePath(QStringLiteral("export.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              QStringLiteral("Erster Reiter: Grüße\r\n\r\n"
                             "second, typed 日本\r\n\r\n"
                             "third\r\nline\r\n\r\n"
                             "\r\nTime Slips\r\n\r\n"
                             "Date,Message 220,Message 221,Message 222,Message 228\r\n"
                             "09 Jan 2020,\"Planning\",1.5,40,60\r\n"
                             "10 Jan 2020,\"Review, \"\"final\"\"\",0.25,12.34567,3.09\r\n"));

    // A name with a dot after its last "/" is taken as it is.
    dialogs->answerFileName(dir.filePath(QStringLiteral("notes.d/../plain.log")));
    // The folder must exist for the path through "notes.d/.." to resolve.
    QDir(dir.path()).mkdir(QStringLiteral("notes.d"));
    EXPECT_TRUE(w->chooseMenuEntry(7));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("plain.log"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("plain.log.txt"))));

    // Cancelled: nothing written, nothing reported.
    EXPECT_TRUE(w->chooseMenuEntry(7));
    EXPECT_TRUE(dialogs->calls(Scripted::Kind::GeneralError).empty());

    // A place that cannot be written: the error window, with the reason.
    dialogs->answerFileName(dir.filePath(QStringLiteral("missing/export")));
    EXPECT_TRUE(w->chooseMenuEntry(7));
    const auto errors = dialogs->calls(Scripted::Kind::GeneralError);
    ASSERT_EQ(errors.size(), 1u);
    // The error names message 13, and its detail is message 14 followed by a non-empty reason.
    EXPECT_EQ(errors[0].text, QStringLiteral("Message 13"));
    EXPECT_TRUE(errors[0].detail.startsWith(QStringLiteral("Message 14 ")));
    EXPECT_GT(errors[0].detail.size(), QStringLiteral("Message 14 ").size());
    EXPECT_EQ(errors[0].title, QStringLiteral("Error Occurred"));
}

TEST_F(NoteCommandsTest, DeleteWithAndWithoutConfirmation)
{
    // "ConfirmDelete" 0: gone at once, no question asked.
    const QString first = store("keep me?", 1);
    QPointer<NoteWindow> w = openNote(first);
    ASSERT_TRUE(w);
    ctrl(w, Qt::Key_D);
    // The deleted window goes through deferred deletion; delivering those events now lets the
    // QPointer turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialogs->calls().empty());
    EXPECT_FALSE(w);
    EXPECT_FALSE(load(first).has_value());

    // "ConfirmDelete" 1 on tab 1: only OK and Cancel; Cancel keeps all.
    settings.writeNumber(QString(), QStringLiteral("ConfirmDelete"), 1);
    const QString second = store(tab("one", "A") + tab("two", "B") + tab("three", "C"), 2);
    QPointer<NoteWindow> t = openNote(second);
    ASSERT_TRUE(t);
    dialogs->answerChoice(2); // not on offer: counts as Cancel
    t->toolbarButton(NoteWindow::DeleteButton)->click();
    auto asked = dialogs->calls(Scripted::Kind::Choice);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].windowName, QStringLiteral("DeleteNote"));
    EXPECT_EQ(asked[0].title, QStringLiteral("Message 12"));
    EXPECT_EQ(asked[0].text, QStringLiteral("Message 11"));
    // On tab 1 only 1 (OK) and 0 (Cancel) are offered.
    EXPECT_EQ(asked[0].answers, (std::vector<int>{1, 0}));
    EXPECT_EQ(t->tabs().size(), 3u);

    // On tab 2 the dialog offers Delete Tab: only that tab goes.
    t->selectTab(2);
    dialogs->answerChoice(2);
    ctrl(t, Qt::Key_D);
    asked = dialogs->calls(Scripted::Kind::Choice);
    ASSERT_EQ(asked.size(), 2u);
    // On tab 2 the third answer, 2, is offered under message 294. Choosing it removes tab B: tab 1
    // becomes current showing "one", and C moves to index 1.
    EXPECT_EQ(asked[1].answers, (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(asked[1].options.back(), QStringLiteral("Message 294"));
    ASSERT_EQ(t->tabs().size(), 2u);
    EXPECT_EQ(t->currentTab(), 1);
    EXPECT_EQ(t->textBox()->toPlainText(), QStringLiteral("one"));
    EXPECT_EQ(t->tabBar()->tabText(1), QStringLiteral("C"));
    t->save();
    // Saved text now holds tabs A and C only.
    EXPECT_EQ(load(second)->NOTETEXT, tab("one", "A") + tab("three", "C"));

    // OK deletes the note and its time slips.
    addSlip(2, 80000, QStringLiteral("work"), 100, 100000);
    dialogs->answerChoice(1);
    // Entry 2 with OK deletes the note and the slip stored with time 2, which leaves no slips.
    EXPECT_TRUE(t->chooseMenuEntry(2));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(t);
    EXPECT_FALSE(load(second).has_value());
    Sticky3Table slips(dir.path());
    ASSERT_EQ(slips.open(), 0);
    qint64 n = -1;
    EXPECT_EQ(slips.count(n), 0);
    EXPECT_EQ(n, 0);
}

// The sounds a window asked for, whether or not the machine can play them.
std::vector<QString>& soundsAsked()
{
    // Function-local static, so the list outlives each case; each case clears it once its note is
    // open.
    static std::vector<QString> asked;
    return asked;
}

void recordSound(const QString& file)
{
    // Keeps only the file name, so the folder the sounds live in does not matter.
    soundsAsked().push_back(QFileInfo(file).fileName());
}

TEST_F(NoteCommandsTest, ClosingSoundsFollowTheSoundsSetting)
{
    enum class End { Delete, Close, CloseEmpty };
    const struct
    {
        const char* what;
        int playSounds;
        End end;
        std::vector<QString> heard;
    } cases[] = {
        {"delete, sounds on", 1, End::Delete, {QStringLiteral("Trash.wav")}},
        {"delete, sounds off", 0, End::Delete, {}},
        {"close, sounds on", 1, End::Close, {QStringLiteral("CloseNote.wav")}},
        {"close, sounds off", 0, End::Close, {}},
        {"empty note thrown away, sounds on", 1, End::CloseEmpty, {QStringLiteral("Trash.wav")}},
        {"empty note thrown away, sounds off", 0, End::CloseEmpty, {}},
    };
    // The observer sees every sound request. PlaySounds decides whether a request is made at all.
    platform::EventSound::setRequestObserver(&recordSound);
    int time = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        state.PlaySounds = quint8(c.playSounds);
        // CloseEmpty stores an empty note. Closing it throws the note away with the Trash sound,
        // so only the Close case leaves a stored note.
        const QString key =
            store(c.end == End::CloseEmpty ? QByteArray() : QByteArray("text"), time++);
        QPointer<NoteWindow> w = openNote(key);
        ASSERT_TRUE(w);
        soundsAsked().clear(); // the opening sound is not what is tested here
        if (c.end == End::Delete)
            ctrl(w, Qt::Key_D);
        else
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(soundsAsked(), c.heard);
        EXPECT_EQ(load(key).has_value(), c.end == End::Close);
        // Deleting through a QPointer that is already null does nothing.
        delete w;
    }
    platform::EventSound::setRequestObserver(nullptr);
}

TEST_F(NoteCommandsTest, CtrlUpStepsThroughTheColoursAndWraps)
{
    NoteWindow* w = openNote(store("x", 1, 6));
    ASSERT_NE(w, nullptr);
    // Colour 6 steps to 7, and the next Ctrl+Up wraps to 1. The text box's base colour follows
    // each step.
    ctrl(w, Qt::Key_Up);
    EXPECT_EQ(w->record().USECOLOR, 7);
    EXPECT_EQ(w->textBox()->palette().color(QPalette::Base), QColor(244, 212, 228));
    ctrl(w, Qt::Key_Up);
    EXPECT_EQ(w->record().USECOLOR, 1);
    EXPECT_EQ(w->textBox()->palette().color(QPalette::Base), QColor(255, 127, 20));
    EXPECT_TRUE(w->isDirty());
}

TEST_F(NoteCommandsTest, NewTabAsksForTheNameAndStopsAtTwelve)
{
    const QString key = store("first");
    NoteWindow* w = openNote(key);
    ASSERT_NE(w, nullptr);
    dialogs->answerText(std::nullopt); // cancelled
    ctrl(w, Qt::Key_T);
    EXPECT_EQ(w->tabs().size(), 1u);
    // A cancelled name adds no tab and leaves NotesChanged at 0.
    EXPECT_EQ(state.NotesChanged, 0);

    // The answer is longer than 25 characters and is cut to the first 25: "Ideas & plans, a name
    // tha".
    dialogs->answerText(QStringLiteral("Ideas & plans, a name that is too long"));
    EXPECT_TRUE(w->chooseMenuEntry(16));
    const auto asked = dialogs->calls(Scripted::Kind::Text);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].windowName, QStringLiteral("MainPropertiesTab"));
    EXPECT_EQ(asked[1].title, QStringLiteral("Message 282"));
    EXPECT_EQ(asked[1].text, QStringLiteral("Message 288:"));
    EXPECT_EQ(asked[1].detail, QString());
    EXPECT_EQ(asked[1].maxLength, 25);
    ASSERT_EQ(w->tabs().size(), 2u);
    EXPECT_EQ(w->tabs()[1].name, QStringLiteral("Ideas & plans, a name tha"));
    EXPECT_EQ(w->currentTab(), 2);
    EXPECT_TRUE(w->tabBar()->isVisible());
    EXPECT_EQ(w->textBox()->toPlainText(), QString());
    EXPECT_EQ(state.NotesChanged, 1);
    w->textBox()->setPlainText(QStringLiteral("new"));
    w->save();
    // The first tab, unnamed until now, is stored under message 104.
    EXPECT_EQ(load(key)->NOTETEXT,
              tab("first", "Message 104") + tab("new", "Ideas & plans, a name tha"));

    // T3 to T12 bring the tabs to twelve. The thirteenth Ctrl+T asks for no name and shows
    // messages 289 to 291, so there are 12 name prompts in all.
    for (int n = 3; n <= 12; ++n) {
        dialogs->answerText(QStringLiteral("T%1").arg(n));
        ctrl(w, Qt::Key_T);
    }
    EXPECT_EQ(w->tabs().size(), 12u);
    ctrl(w, Qt::Key_T);
    EXPECT_EQ(w->tabs().size(), 12u);
    const auto errors = dialogs->calls(Scripted::Kind::GeneralError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, QStringLiteral("Message 289"));
    EXPECT_EQ(errors[0].detail, QStringLiteral("Message 290"));
    EXPECT_EQ(errors[0].title, QStringLiteral("Message 291"));
    EXPECT_EQ(dialogs->calls(Scripted::Kind::Text).size(), 12u);
}

// A note with one tab and no alarm due has neither a tab bar nor a banner
// until it needs one; made late, they sit where they always sat and work.
TEST_F(NoteCommandsTest, TabBarAndBannerMadeOnFirstUseSitInPlaceAndWork)
{
    NoteWindow* w = openNote(store("first"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->tabBar(), nullptr);
    EXPECT_EQ(w->banner(), nullptr);

    dialogs->answerText(QStringLiteral("Second"));
    ctrl(w, Qt::Key_T);
    QTabBar* bar = w->tabBar();
    ASSERT_NE(bar, nullptr);
    // Activating the layout fixes the geometry before positions are compared.
    w->layout()->activate();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->count(), 2);
    EXPECT_EQ(bar->currentIndex(), 1);
    EXPECT_GE(bar->geometry().top(), w->textBox()->geometry().bottom());
    w->textBox()->setPlainText(QStringLiteral("second text"));
    bar->setCurrentIndex(0); // the user clicks the first tab
    EXPECT_EQ(w->currentTab(), 1);
    EXPECT_EQ(w->textBox()->toPlainText(), QStringLiteral("first"));
    // Tab 2 shows the text typed before switching away.
    w->selectTab(2);
    EXPECT_EQ(w->textBox()->toPlainText(), QStringLiteral("second text"));

    // Mode "1" with one tab: the banner sits between the toolbar and the text box, and no tab bar
    // is made.
    NoteWindow* due = openNote(store("x", 2), QStringLiteral("1"));
    ASSERT_NE(due, nullptr);
    QLabel* banner = due->banner();
    ASSERT_NE(banner, nullptr);
    due->layout()->activate();
    EXPECT_TRUE(banner->isVisible());
    EXPECT_GE(banner->geometry().top(), due->toolbar()->geometry().bottom());
    EXPECT_LE(banner->geometry().bottom(), due->textBox()->geometry().top());
    EXPECT_EQ(due->tabBar(), nullptr);
}

TEST_F(NoteCommandsTest, DateStampAndBulletInsertAtTheCaret)
{
    NoteWindow* w = openNote(store(""));
    ASSERT_NE(w, nullptr);
    ctrl(w, Qt::Key_I);
    const QString stamp = QStringLiteral("09 Jan 2020 10:00: ");
    EXPECT_EQ(w->textBox()->toPlainText(), stamp + QStringLiteral("  "));
    EXPECT_EQ(w->textBox()->textCursor().position(), stamp.size());

    w->textBox()->setPlainText(QStringLiteral("shopping"));
    // Caret at the end of "shopping". The bullet adds a line break, the bullet sign and three
    // spaces, and the caret lands at 11 = 8 + line break + bullet + one space.
    setCaret(w, 8);
    w->toolbarButton(NoteWindow::BulletButton)->click();
    EXPECT_EQ(w->textBox()->toPlainText(), QStringLiteral("shopping\n\u2022   "));
    EXPECT_EQ(w->textBox()->textCursor().position(), 11);
    EXPECT_EQ(w->bulletMode(), 1);
    // Undo takes the bullet back in one step.
    w->textBox()->undo();
    EXPECT_EQ(w->textBox()->toPlainText(), QStringLiteral("shopping"));

    // Inside the text nothing after the caret is lost.
    setCaret(w, 7);
    // At 7 the rest of the word, "g", moves after the bullet, and bullet mode stays 0.
    ctrl(w, Qt::Key_B);
    EXPECT_EQ(w->textBox()->toPlainText(), QStringLiteral("shoppin\n\u2022 g"));
    EXPECT_EQ(w->bulletMode(), 0);

    setCaret(w, 0);
    // At position 0 the stamp goes in front of the existing text.
    w->toolbarButton(NoteWindow::DateStampButton)->click();
    EXPECT_TRUE(w->textBox()->toPlainText().startsWith(stamp + QStringLiteral("shoppin")));
    EXPECT_EQ(w->textBox()->textCursor().position(), stamp.size());
}

TEST_F(NoteCommandsTest, BannerClickRemovesTheAlarmFromTheStoredNote)
{
    const QString key = store("x", 1, 3, [](Sticky& s) {
        // The alarm is set to the fixed clock's date and time, so it is due when the note opens.
        s.WARNDATE = 80000;
        s.WARNTIME = 3600001;
    });
    NoteWindow* w = openNote(key, QStringLiteral("1"));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->banner()->isVisible());
    EXPECT_TRUE(w->windowTitle().contains(QStringLiteral("[Alarm")));
    // Clicking the banner clears WARNDATE and WARNTIME in the stored note and shows information
    // messages 39 and 40. The banner hides, the mode becomes Normal and the title loses its alarm
    // part.
    QTest::mouseClick(w->banner(), Qt::LeftButton);
    const auto saved = load(key);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->WARNDATE, 0);
    EXPECT_EQ(saved->WARNTIME, 0);
    const auto boxes = dialogs->calls(Scripted::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Message 39"));
    EXPECT_EQ(boxes[0].title, QStringLiteral("Message 40"));
    EXPECT_EQ(boxes[0].icon, platform::Dialogs::Icon::Information);
    EXPECT_FALSE(w->banner()->isVisible());
    EXPECT_EQ(w->mode(), NoteMode::Normal);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Stored"));
}

TEST_F(NoteCommandsTest, ClipboardClearSelectAllAndTitle)
{
    NoteWindow* w = openNote(store("some text  "));
    ASSERT_NE(w, nullptr);
    QClipboard* clipboard = QGuiApplication::clipboard();

    w->textBox()->setPlainText(QStringLiteral("copy me   "));
    // Copy drops the trailing spaces.
    w->toolbarButton(NoteWindow::CopyButton)->click();
    EXPECT_EQ(clipboard->text(), QStringLiteral("copy me"));

    clipboard->setText(QStringLiteral("from\r\nelsewhere"));
    // Entry 5 pastes: the CRLF breaks become plain line breaks, following the existing text on a
    // new line.
    EXPECT_TRUE(w->chooseMenuEntry(5));
    EXPECT_EQ(w->textBox()->toPlainText(), QStringLiteral("copy me\nfrom\nelsewhere"));

    w->textBox()->setPlainText(QStringLiteral("word  \n  "));
    // Select all ends at 7, after "word  \n", leaving out the final line's spaces.
    ctrl(w, Qt::Key_A);
    EXPECT_EQ(w->textBox()->textCursor().selectionStart(), 0);
    EXPECT_EQ(w->textBox()->textCursor().selectionEnd(), 7);

    // Title from the toolbar with nothing selected: a message says so.
    setCaret(w, 0);
    w->toolbarButton(NoteWindow::TitleButton)->click();
    auto boxes = dialogs->calls(Scripted::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Message 37"));
    EXPECT_EQ(boxes[0].title, QStringLiteral("Message 38"));
    // With nothing selected, entry 18 reports false.
    EXPECT_FALSE(w->chooseMenuEntry(18)); // greyed in the menu

    QTextCursor c = w->textBox()->textCursor();
    c.setPosition(0);
    c.setPosition(4, QTextCursor::KeepAnchor);
    w->textBox()->setTextCursor(c);
    // Selecting positions 0 to 4 makes "word" the title of both the record and the window.
    EXPECT_TRUE(w->chooseMenuEntry(18));
    EXPECT_EQ(w->record().TITLEBAR, QStringLiteral("word"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("word"));

    w->toolbarButton(NoteWindow::ClearButton)->click();
    EXPECT_EQ(w->textBox()->toPlainText(), QString());
    EXPECT_TRUE(w->isDirty());
}

TEST_F(NoteCommandsTest, FiledOnTopReloadAndClose)
{
    // The text begins with a sound tag before the first tab. Reload reads it as openSound, and
    // saving keeps it in front of the tabs.
    const QString key = store("![[/tmp/none.wav]" + tab("stored", "A") + tab("two", "B"));
    QPointer<NoteWindow> w = openNote(key);
    ASSERT_TRUE(w);
    // Entry 3 toggles FILED, and its menu entry is checked while FILED is set.
    EXPECT_TRUE(w->chooseMenuEntry(3));
    EXPECT_EQ(w->record().FILED, 1);
    {
        std::unique_ptr<QMenu> menu(w->buildMenu(nullptr));
        EXPECT_TRUE(actions(menu.get()).at(3)->isChecked());
    }
    EXPECT_TRUE(w->chooseMenuEntry(3));
    EXPECT_EQ(w->record().FILED, 0);

    // Entry 23 toggles on-top, together with the window's stays-on-top flag.
    EXPECT_TRUE(w->chooseMenuEntry(23));
    EXPECT_TRUE(w->isOnTop());
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w->chooseMenuEntry(23));
    EXPECT_FALSE(w->isOnTop());

    // Reload: what was not saved is gone, the stored text is back, tab 1.
    w->selectTab(2);
    w->textBox()->setPlainText(QStringLiteral("unsaved"));
    EXPECT_TRUE(w->chooseMenuEntry(6));
    EXPECT_EQ(w->currentTab(), 1);
    EXPECT_EQ(w->textBox()->toPlainText(), QStringLiteral("stored"));
    EXPECT_EQ(w->tabs()[1].text, QStringLiteral("two"));
    EXPECT_EQ(w->openSound(), QStringLiteral("/tmp/none.wav"));

    w->textBox()->setPlainText(QStringLiteral("closing ✓"));
    // Entry 26 saves and closes: "closing ✓" replaces tab A's text, stored as UTF-8.
    EXPECT_TRUE(w->chooseMenuEntry(26));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
    EXPECT_EQ(load(key)->NOTETEXT,
              "![[/tmp/none.wav]" + tab("closing \xE2\x9C\x93", "A") + tab("two", "B"));
}

TEST_F(NoteCommandsTest, NewNoteHereOrInAProcessOfItsOwn)
{
    NoteWindow* w = openNote(store("x"));
    ASSERT_NE(w, nullptr);
    // The first hot-key text follows a tab in New Note's entry.
    state.HotKeyTexts[0] = QStringLiteral("Ctrl+Alt+N");
    {
        std::unique_ptr<QMenu> menu(w->buildMenu(nullptr));
        EXPECT_EQ(actions(menu.get()).at(1)->text(), QStringLiteral("Message 22\tCtrl+Alt+N"));
    }

    // ControlThread is 0 after reset, so Ctrl+N starts this program again with one key argument
    // instead of opening the note here.
    ctrl(w, Qt::Key_N);
    ASSERT_EQ(desktop.programs.size(), 1u);
    EXPECT_EQ(desktop.programs[0].first, QCoreApplication::applicationFilePath());
    EXPECT_EQ(desktop.programs[0].second, QStringList{QStringLiteral("00000000000000TST")});

    // With the control window running, the menu's New Note opens here.
    state.ControlThread = 99;
    EXPECT_TRUE(w->chooseMenuEntry(1));
    EXPECT_EQ(desktop.programs.size(), 1u);
    EXPECT_EQ(state.OpenNotes.size(), 2u);
    // Without it (a process showing one note) it gets a process of its own.
    state.ControlThread = 0;
    EXPECT_TRUE(w->chooseMenuEntry(1));
    EXPECT_EQ(desktop.programs.size(), 2u);
    EXPECT_EQ(state.OpenNotes.size(), 2u);
}

TEST_F(NoteCommandsTest, MenuButtonAndRightButton)
{
    // AutoTitle is on at first; filing from the menu is expected to leave it off.
    settings.writeNumber(QString(), QStringLiteral("AutoTitle"), 1);
    NoteWindow* w = openNote(QStringLiteral("00000000000000TST"));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->autoTitle());
    onNextPopup([](QMenu* menu) {
        EXPECT_EQ(menu->objectName(), QStringLiteral("NoteMenu"));
        for (QAction* a : menu->actions())
            if (a->data().toInt() == 3)
                a->trigger();
        menu->close();
    });
    // The menu button opens NoteMenu, where the poll triggers entry 3 and files the note.
    w->toolbarButton(NoteWindow::MenuButton)->click();
    EXPECT_EQ(w->record().FILED, 1);
    EXPECT_FALSE(w->autoTitle());

    // With the toolbar shown, the right button is the text box's own.
    QString seen;
    bool popped = false;
    onNextPopup([&](QMenu* menu) {
        seen = menu->objectName();
        popped = true;
        menu->close();
    });
    // The context-menu event is sent straight to the text box's viewport.
    QContextMenuEvent shown(QContextMenuEvent::Mouse, QPoint(5, 5),
                            w->textBox()->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(w->textBox()->viewport(), &shown);
    // The text box's menu pops up without waiting for a choice.
    EXPECT_TRUE(QTest::qWaitFor([&] { return popped; }, 2000));
    EXPECT_NE(seen, QStringLiteral("NoteMenu"));
    seen.clear();
    // FILED is still 1: the text box's own menu changed nothing.
    EXPECT_EQ(w->record().FILED, 1);

    // With it hidden, the right button opens the note menu.
    settings.writeNumber(QString(), QStringLiteral("HideToolbar"), 1);
    NoteWindow* bare = openNote(store("y", 2));
    ASSERT_NE(bare, nullptr);
    onNextPopup([&](QMenu* menu) {
        seen = menu->objectName();
        for (QAction* a : menu->actions())
            if (a->data().toInt() == 3)
                a->trigger();
        menu->close();
    });
    QContextMenuEvent hidden(QContextMenuEvent::Mouse, QPoint(5, 5),
                             bare->textBox()->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(bare->textBox()->viewport(), &hidden);
    // With the toolbar hidden, the right button brought up NoteMenu, and entry 3 filed the bare
    // note.
    EXPECT_EQ(seen, QStringLiteral("NoteMenu"));
    EXPECT_EQ(bare->record().FILED, 1);
}

TEST_F(NoteCommandsTest, BulletsGoOnAfterEnterAndEndOnAnEmptyBulletLine)
{
    const QString key = store("");
    NoteWindow* w = openNote(key);
    ASSERT_NE(w, nullptr);
    // Typed keys need keyboard focus; the test is skipped when the platform gives none.
    QApplication::setActiveWindow(w);
    w->activateWindow();
    w->textBox()->setFocus();
    if (!w->textBox()->hasFocus())
        GTEST_SKIP() << "no keyboard focus on this platform";
    // Ctrl+B starts a bullet list; Return carries it on with a new bullet. rightTrimmed drops the
    // spaces after the last bullet.
    ctrl(w, Qt::Key_B);
    QTest::keyClicks(w->textBox(), QStringLiteral("milk"));
    QTest::keyClick(w->textBox(), Qt::Key_Return);
    QTest::keyClicks(w->textBox(), QStringLiteral("eggs"));
    EXPECT_EQ(notes::rightTrimmed(w->textBox()->toPlainText()),
              QStringLiteral("\u2022 milk\n\u2022 eggs"));
    QTest::keyClick(w->textBox(), Qt::Key_Return);
    // Enter on the empty bullet ends the list: the bullet goes and two line
    // breaks follow the list.
    QTest::keyClick(w->textBox(), Qt::Key_Return);
    EXPECT_EQ(w->bulletMode(), 0);
    QTest::keyClicks(w->textBox(), QStringLiteral("done"));
    EXPECT_EQ(notes::rightTrimmed(w->textBox()->toPlainText()),
              QStringLiteral("\u2022 milk\n\u2022 eggs\n\n\ndone"));
    // Closing saves the text with CRLF line breaks and the bullet as UTF-8, in one tab named
    // message 104.
    w->close();
    EXPECT_EQ(load(key)->NOTETEXT, "\xE2\x80\xA2 milk\r\n\xE2\x80\xA2 eggs\r\n\r\n\r\ndone"
                                   "\xFC\xFB"
                                   "Message 104\xFD");
}
