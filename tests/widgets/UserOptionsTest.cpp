// The options window on real settings files: what it shows and stores, the
// checks OK makes, the buttons that act at once, and the About box.
#include "options/widgets/UserOptions.h"

#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/StartSequence.h"
#include "core/Tables.h"
#include "options/Autostart.h"
#include "options/widgets/AboutScreen.h"
#include "platform/settings/IniFile.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/ScriptedDialogs.h"
#include "support/QtPrint.h"
#include "support/ScopedEnv.h"
#include "support/Unprivileged.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using namespace pinwell;
using platform::testing::ScriptedDialogs;

namespace {

// Each test gets a fresh temporary folder with the settings file and a "data" folder, a reset
// ProgramState pointed at it, and scripted dialogs that record every box or picker and answer as
// told.
class UserOptionsTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString data = dir.filePath(QStringLiteral("data"));
    platform::SettingsStore settings{dir.filePath(QStringLiteral("Pinwell.conf"))};
    ScriptedDialogs* dialogs = nullptr;
    // Counts clipboardSettingsChanged calls: 1 after an OK that stored everything, 0 after Cancel
    // or a refused OK.
    int patternsRebuilt = 0;

    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(data));
        // ProgramState is one process-wide instance, so it is reset and given the data folder
        // again before every test.
        ProgramState::instance().reset();
        ProgramState::instance().DataDirectory = data;
        dialogs = ScriptedDialogs::install();
        // Stored initials let OK pass the blank-initials check, shown in
        // OkRefusesBlankInitialsAndClashingHotKeys, in tests that never type any.
        write("UserID", "ABC");
    }

    void write(const char* name, const QString& value)
    {
        settings.write(QString(), QString::fromLatin1(name), value);
    }
    void write(const char* name, const char* value) { write(name, QString::fromLatin1(value)); }
    QString stored(const char* name) const
    {
        return settings.read(QString(), QString::fromLatin1(name));
    }

    // Only the rebuild hook is set; tests needing hotKeyTaken or ftpSynchronize add them to a
    // copy, and without ftpSynchronize the syncNow button starts disabled.
    options::OptionsServices services()
    {
        options::OptionsServices s;
        s.clipboardSettingsChanged = [this] { ++patternsRebuilt; };
        return s;
    }

    // A non-fatal lookup: an absent object is reported by name and nullptr is returned.
    template <class T> static T* child(QWidget& w, const QString& name)
    {
        auto* c = w.findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
};

// What a stored value shows as, and what OK stores for it unchanged.
TEST_F(UserOptionsTest, ShowsStoredValuesAndOkStoresThemExplicitly)
{
    // Each row sets or removes one setting, opens a fresh window, and compares what its control
    // shows and what OK stores. NetworkPort 0 or absent shows 39682; DefaultColor 5 shows position
    // 4 and stores 5, while 0 shows position 0 and stores 1; a hot key shows only its upper-cased
    // letter and is stored behind its unchanged prefix, "101x" becoming "101X".
    const struct
    {
        const char* setting;
        const char* storedBefore; // nullptr: absent
        const char* control;
        QString shown; // text, "on"/"off", or the list position
        QString storedAfter;
    } cases[] = {
        {"UserName", "Jane Doe", "fullName", "Jane Doe", "Jane Doe"},
        {"NetworkPort", "0", "networkPort", "39682", "39682"},
        {"NetworkPort", nullptr, "networkPort", "39682", "39682"},
        {"NetworkPort", "4000", "networkPort", "4000", "4000"},
        {"CNHotKey", nullptr, "hotKey1", "N", "110N"},
        {"HHotKey", "101x", "hotKey6", "X", "101X"},
        {"DefaultColor", "0", "defaultColor", "0", "1"},
        {"DefaultColor", "5", "defaultColor", "4", "5"},
        {"TaskOpenLast", "2", "taskOpenLast", "2", "2"},
        {"FTPPassive", "1", "ftpPassive", "1", "1"},
        {"FTPPort", "2121", "ftpPort", "2121", "2121"},
        {"InactiveTransparency", "35", "inactiveTransparency", "35", "35"},
        {"NoteAdjustDown", "-12", "noteAdjustDown", "-12", "-12"},
        {"ClipboardHistoryD", "14", "clipboardHistoryD", "14", "14"},
        {"ClipboardFilter0", "secret|bank", "filter0", "secret|bank", "secret|bank"},
        {"PopupFocus", "1", "popupFocus", "on", "1"},
        {"SmallTitleBar", nullptr, "smallTitleBar", "off", "0"},
        {"Flag3", "Urgent", "flag3", "Urgent", "Urgent"},
        {"FTPDirectory", "/notes", "ftpDirectory", "/notes", "/notes"},
    };
    // Settings carry over from row to row, so each row writes or removes its own value before the
    // window reads it.
    for (const auto& c : cases) {
        if (c.storedBefore)
            write(c.setting, c.storedBefore);
        else
            settings.remove(QString(), QString::fromLatin1(c.setting));
        options::UserOptions w(settings, services());
        QWidget* control = w.findChild<QWidget*>(QString::fromLatin1(c.control));
        ASSERT_NE(control, nullptr) << c.control;
        QString shown;
        // The control's type decides what is compared: a line edit's text, a spin box's value,
        // "on"/"off" for a check box, a combo box's current index.
        if (auto* e = qobject_cast<QLineEdit*>(control))
            shown = e->text();
        else if (auto* s = qobject_cast<QSpinBox*>(control))
            shown = QString::number(s->value());
        else if (auto* b = qobject_cast<QCheckBox*>(control))
            shown = b->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
        else if (auto* l = qobject_cast<QComboBox*>(control))
            shown = QString::number(l->currentIndex());
        EXPECT_EQ(shown, c.shown) << c.setting;
        w.accept();
        EXPECT_EQ(w.result(), QDialog::Accepted) << c.setting;
        EXPECT_EQ(stored(c.setting), c.storedAfter) << c.setting;
    }
    // No row raised any dialog, so stored values pass OK's checks unchanged.
    EXPECT_EQ(dialogs->calls().size(), 0u);
}

TEST_F(UserOptionsTest, WebPageControlsShowOnlyWhenAskedFor)
{
    for (const char* show : {"", "1"}) {
        write("ShowWebPages", show);
        options::UserOptions w(settings, services());
        // The window is shown and tab 5 made current because isVisible is false for any widget in
        // a hidden window or on a tab page not shown.
        w.show();
        w.tabs()->setCurrentIndex(5);
        for (const char* name : {"ftpAsWebpage", "ftpWebpageName", "ftpWebpageType"})
            EXPECT_EQ(child<QWidget>(w, QString::fromLatin1(name))->isVisible(), *show == '1')
                << name << " ShowWebPages=" << show;
    }
}

TEST_F(UserOptionsTest, OkWritesEditsRebuildsPatternsAndUpdatesTheProgram)
{
    options::UserOptions w(settings, services());
    child<QLineEdit>(w, "initials")->setText(QStringLiteral("XY"));
    child<QLineEdit>(w, "filter2")->setText(QStringLiteral("@|mailto:|news:"));
    child<QCheckBox>(w, "noGuestAccount")->setChecked(true);
    child<QSpinBox>(w, "networkPort")->setValue(5000);
    child<QLineEdit>(w, "hotKey2")->setText(QStringLiteral("Q"));
    w.accept();
    EXPECT_EQ(stored("UserID"), QStringLiteral("XY"));
    EXPECT_EQ(stored("ClipboardFilter2"), QStringLiteral("@|mailto:|news:"));
    EXPECT_EQ(stored("ONHotKey"), QStringLiteral("110Q"));
    // The guest-account box is not kept with the other settings but as a flag in pinwell.ini
    // inside the data folder.
    EXPECT_TRUE(settings::readIniFlag(QDir(data).filePath(QStringLiteral("pinwell.ini")),
                                      Setting::NoGuestAccount));
    const ProgramState& state = ProgramState::instance();
    // The program keeps initials three characters wide: "XY" becomes "XY ", and the unset value is
    // three spaces.
    EXPECT_EQ(state.EntryPer, QStringLiteral("XY "));
    EXPECT_EQ(state.NetworkPort, 5000);
    EXPECT_EQ(state.ClipboardFilters[2], QStringLiteral("@|mailto:|news:"));
    EXPECT_EQ(patternsRebuilt, 1);
}

// A file that cannot be written: OK says which and why, stores nothing the
// program takes up, and keeps the window open with the edits; once the
// file can be written a second OK stores them.
TEST_F(UserOptionsTest, AFailedWriteIsReportedAndKeepsTheWindowOpenWithTheEdits)
{
    const QString conf = settings.filePath();
    const QString ini = QDir(data).filePath(QStringLiteral("pinwell.ini"));
    // Both rounds edit the initials and the guest-account box, so one value goes to each file, and
    // each file in turn is the one that cannot be written.
    for (const QString& blocked : {conf, ini}) {
        dialogs->clear();
        patternsRebuilt = 0;
        options::UserOptions w(settings, services());
        w.show();
        child<QLineEdit>(w, "initials")->setText(QStringLiteral("XY"));
        child<QCheckBox>(w, "noGuestAccount")->setChecked(true);
        // A folder where the file should be.
        const QString aside = blocked + QStringLiteral(".aside");
        // An existing file is renamed aside and a folder made under its name, so opening it for
        // writing fails with EISDIR.
        ASSERT_TRUE(!QFileInfo::exists(blocked) || QFile::rename(blocked, aside)) << blocked;
        ASSERT_TRUE(QDir().mkpath(blocked));
        w.accept();
        // A refused OK leaves the result not Accepted and the window open, with one exclamation
        // box naming the native path and the system text for EISDIR.
        EXPECT_NE(w.result(), QDialog::Accepted) << blocked;
        EXPECT_TRUE(w.isVisible()) << blocked;
        const auto boxes = dialogs->calls(ScriptedDialogs::Kind::MessageBox);
        ASSERT_EQ(boxes.size(), 1u) << blocked;
        EXPECT_TRUE(boxes[0].text.contains(QDir::toNativeSeparators(blocked))) << boxes[0].text;
        EXPECT_TRUE(boxes[0].text.contains(qt_error_string(EISDIR))) << boxes[0].text;
        EXPECT_EQ(boxes[0].icon, platform::Dialogs::Icon::Exclamation);
        EXPECT_EQ(child<QLineEdit>(w, "initials")->text(), QStringLiteral("XY"));
        // Whichever file failed, the program state and patterns are as before OK and the typed
        // initials stay in the field, so nothing is half applied.
        EXPECT_EQ(ProgramState::instance().EntryPer, QStringLiteral("   ")) << blocked;
        EXPECT_EQ(patternsRebuilt, 0) << blocked;

        // With the folder removed and the file back, the same window's second OK succeeds and
        // stores both values; the box count stays 1, so the retry raised no new message.
        ASSERT_TRUE(QDir(blocked).removeRecursively());
        ASSERT_TRUE(!QFileInfo::exists(aside) || QFile::rename(aside, blocked));
        w.accept();
        EXPECT_EQ(w.result(), QDialog::Accepted) << blocked;
        EXPECT_EQ(stored("UserID"), QStringLiteral("XY"));
        EXPECT_TRUE(settings::readIniFlag(ini, Setting::NoGuestAccount));
        EXPECT_EQ(ProgramState::instance().EntryPer, QStringLiteral("XY "));
        EXPECT_EQ(patternsRebuilt, 1);
        EXPECT_EQ(dialogs->calls(ScriptedDialogs::Kind::MessageBox).size(), 1u);
        // The next round starts from what was stored before.
        write("UserID", "ABC");
        ASSERT_TRUE(QFile::remove(ini));
        ProgramState::instance().EntryPer = QStringLiteral("   ");
    }
}

// The window opens where it was last closed; with no place kept yet, in the
// middle of the screen.
TEST_F(UserOptionsTest, OpensCentredFirstThenWhereItWasClosed)
{
    // Placement lives in the user-wide store under WindowSettings/UserOptions, not in this test's
    // file; removing the six keys makes the next opening a first one.
    platform::SettingsStore& user = platform::SettingsStore::user();
    for (const char* name : {"XPos", "YPos", "Width", "Height", "Maximize", "Minimize"})
        user.remove(QStringLiteral("WindowSettings/UserOptions"), QString::fromLatin1(name));
    // runUserOptions runs the window modally and returns only once it closes, so a 10 ms timer
    // finds the modal window, runs the given step once and rejects it; seen stops later timeouts
    // from acting again and proves the window was reached.
    const auto run = [&](const std::function<void(QWidget&)>& inside) {
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* w = qobject_cast<options::UserOptions*>(QApplication::activeModalWidget());
            if (!w || seen)
                return;
            seen = true;
            inside(*w);
            w->reject();
        });
        poll.start(10);
        options::runUserOptions(settings, services());
        EXPECT_TRUE(seen);
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QPoint firstCentre;
    QSize size;
    run([&](QWidget& w) {
        firstCentre = w.geometry().center();
        size = w.size();
        w.move(w.pos() + QPoint(-17, 23));
    });
    // Up to 4 px of Manhattan distance from the centre of the available screen area is allowed, to
    // absorb rounding on odd sizes.
    EXPECT_LE((firstCentre - screen.center()).manhattanLength(), 4)
        << firstCentre.x() << "," << firstCentre.y() << " on " << screen.width() << "x"
        << screen.height();
    const QPoint moved = firstCentre + QPoint(-17, 23);
    QPoint secondCentre;
    run([&](QWidget& w) { secondCentre = w.geometry().center(); });
    // The second opening sits exactly 17 px left and 23 px lower than the first, so the place kept
    // on close, even a Cancel close, is used again.
    EXPECT_EQ(secondCentre, moved);
    EXPECT_TRUE(
        user.readInt(QStringLiteral("WindowSettings/UserOptions"), QStringLiteral("Width")) > 0);
}

// Cancel drops the initials and the flag text, but the default colours and a colour picked for
// flag 3 were written the moment they were chosen.
TEST_F(UserOptionsTest, CancelKeepsOnlyTheColoursWrittenAtOnce)
{
    options::UserOptions w(settings, services());
    child<QLineEdit>(w, "initials")->setText(QStringLiteral("ZZ"));
    child<QLineEdit>(w, "flag1")->setText(QStringLiteral("Changed"));
    w.useDefaultColors();
    dialogs->answerColor(0x123456);
    child<QPushButton>(w, "flagColor3")->click();
    w.reject();
    EXPECT_EQ(stored("UserID"), QStringLiteral("ABC"));
    EXPECT_EQ(stored("Flag1"), QString());
    // FlagColor1 and FlagColor7 hold the values useDefaultColors wrote; FlagColor3 holds the
    // picked 0x123456, which also sits in CustomColors[2], the zero-based slot for flag 3.
    EXPECT_EQ(stored("FlagColor1"), QString::number(0xCCFFFF));
    EXPECT_EQ(stored("FlagColor3"), QString::number(0x123456));
    EXPECT_EQ(stored("FlagColor7"), QString::number(0xA07AFA));
    EXPECT_EQ(ProgramState::instance().CustomColors[2], 0x123456);
    EXPECT_EQ(ProgramState::instance().CustomColors[6], 0xA07AFA);
    EXPECT_EQ(ProgramState::instance().EntryPer, QStringLiteral("   "));
    EXPECT_EQ(patternsRebuilt, 0);
}

TEST_F(UserOptionsTest, OkRefusesBlankInitialsAndClashingHotKeys)
{
    // Each row makes one bad edit in a fresh shown window; OK must give one message box, focus the
    // named control, and store nothing, seen through UserID still "ABC" and CNHotKey still empty.
    const struct
    {
        const char* what;
        std::function<void(options::UserOptions&)> edit;
        QString focus;
    } cases[] = {
        {"blank initials",
         [](options::UserOptions& w) {
             w.findChild<QLineEdit*>(QStringLiteral("initials"))->setText(QStringLiteral("  "));
         },
         "initials"},
        {"one key in two rows",
         [](options::UserOptions& w) {
             // "N" is what hotKey1 shows with CNHotKey absent, so hotKey3 now clashes with it.
             w.findChild<QLineEdit*>(QStringLiteral("hotKey3"))->setText(QStringLiteral("N"));
         },
         "hotKey3"},
        {"the clipboard log's key",
         [](options::UserOptions& w) {
             // "P" is the clipboard log's Ctrl+Alt+P, which no row may take.
             w.findChild<QLineEdit*>(QStringLiteral("hotKey4"))->setText(QStringLiteral("P"));
         },
         "hotKey4"},
        {"no key",
         [](options::UserOptions& w) {
             w.findChild<QLineEdit*>(QStringLiteral("hotKey5"))->clear();
         },
         "hotKey5"},
    };
    for (const auto& c : cases) {
        dialogs->clear();
        options::UserOptions w(settings, services());
        w.show();
        c.edit(w);
        w.accept();
        EXPECT_NE(w.result(), QDialog::Accepted) << c.what;
        EXPECT_TRUE(w.isVisible()) << c.what;
        ASSERT_EQ(dialogs->calls(ScriptedDialogs::Kind::MessageBox).size(), 1u) << c.what;
        EXPECT_EQ(w.focusWidget(), w.findChild<QWidget*>(c.focus)) << c.what;
        EXPECT_EQ(stored("UserID"), QStringLiteral("ABC")) << c.what;
        EXPECT_EQ(stored("CNHotKey"), QString()) << c.what;
        w.reject();
    }
    // Lower case is taken as upper case and is no way round the clash.
    options::UserOptions w(settings, services());
    auto* key = child<QLineEdit>(w, "hotKey2");
    key->clear();
    // Lower case is turned to "N" as it is typed.
    QTest::keyClicks(key, QStringLiteral("n"));
    EXPECT_EQ(key->text(), QStringLiteral("N"));
}

// hotKeyTaken reports only K as held elsewhere. The first OK warns with Ctrl+Alt+K and stores
// nothing; the same OK again, unchanged, is accepted and stores "110K".
TEST_F(UserOptionsTest, AKeyAnotherProgramHoldsIsKeptOnlyOnASecondOk)
{
    options::OptionsServices s = services();
    QList<QChar> tried;
    // Every key asked about is collected, so the check below shows unchanged rows are never tried.
    s.hotKeyTaken = [&](int, QChar key) {
        tried << key;
        return key == QLatin1Char('K');
    };
    options::UserOptions w(settings, s);
    child<QLineEdit>(w, "hotKey1")->setText(QStringLiteral("K"));
    w.accept();
    EXPECT_NE(w.result(), QDialog::Accepted);
    ASSERT_EQ(dialogs->calls(ScriptedDialogs::Kind::MessageBox).size(), 1u);
    EXPECT_TRUE(dialogs->calls()[0].text.contains(QStringLiteral("Ctrl+Alt+K")));
    EXPECT_EQ(stored("CNHotKey"), QString());
    // Only the changed row was tried.
    EXPECT_EQ(tried, QList<QChar>{QLatin1Char('K')});
    w.accept();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(stored("CNHotKey"), QStringLiteral("110K"));
}

TEST_F(UserOptionsTest, ImmediateButtonsAreRefusedWhileNotesAreOpenOrTheListenerRuns)
{
    int syncs = 0;
    options::OptionsServices s = services();
    {
        options::UserOptions w(settings, s);
        // services() gives no ftpSynchronize, so Synchronize Now starts disabled.
        EXPECT_FALSE(child<QPushButton>(w, "syncNow")->isEnabled()); // no synchronisation
    }
    s.ftpSynchronize = [&](int mode) {
        EXPECT_EQ(mode, 3);
        ++syncs;
    };
    // The preset date shows a refused sync leaves it at 80000 and an allowed one resets it to "0".
    write("FTPNextSyncDate", "80000");
    // One open note is enough to refuse syncing, cleaning and restoring: the four calls give three
    // general errors, no folder picker and no restore file named.
    ProgramState::instance().addOpenNote(QStringLiteral("ABC0000000000001"), 7);
    {
        options::UserOptions w(settings, s);
        child<QLineEdit>(w, "ftpSite")->setText(QStringLiteral("ftp.example.org"));
        w.synchronizeNow();
        w.cleanAndReindex();
        w.restore();
        w.restoreNow();
        EXPECT_EQ(syncs, 0);
        EXPECT_EQ(stored("FTPSite"), QString());
        EXPECT_EQ(stored("FTPNextSyncDate"), QStringLiteral("80000"));
        EXPECT_EQ(dialogs->calls(ScriptedDialogs::Kind::GeneralError).size(), 3u);
        EXPECT_EQ(dialogs->calls(ScriptedDialogs::Kind::Directory).size(), 0u);
        EXPECT_TRUE(ProgramState::instance().RestoreFileName.isEmpty());
    }
    ProgramState::instance().removeOpenNote(7);
    dialogs->clear();
    ProgramState::instance().ListenerThread = 3;
    {
        options::UserOptions w(settings, s);
        w.cleanAndReindex();
        ASSERT_EQ(dialogs->calls(ScriptedDialogs::Kind::GeneralError).size(), 1u);
        // The general error's text is the refused command's name.
        EXPECT_EQ(dialogs->calls()[0].text, QStringLiteral("Clean and Reindex Notes"));
        // Synchronising is allowed with the listener running.
        child<QLineEdit>(w, "ftpSite")->setText(QStringLiteral("ftp.example.org"));
        child<QSpinBox>(w, "ftpPort")->setValue(2121);
        // The allowed sync stores the site and port from the fields and resets the next date
        // before calling ftpSynchronize with mode 3.
        w.synchronizeNow();
        EXPECT_EQ(syncs, 1);
        EXPECT_EQ(stored("FTPSite"), QStringLiteral("ftp.example.org"));
        EXPECT_EQ(stored("FTPPort"), QStringLiteral("2121"));
        EXPECT_EQ(stored("FTPNextSyncDate"), QStringLiteral("0"));
    }
    ProgramState::instance().ListenerThread = 0;
    // With nothing open the notes file is rebuilt.
    {
        // Creates the notes table in the data folder so cleanAndReindex has a file to rebuild.
        StickyTable t(data);
        ASSERT_EQ(t.open(), 0);
    }
    dialogs->clear();
    options::UserOptions w(settings, s);
    w.cleanAndReindex();
    ASSERT_EQ(dialogs->calls(ScriptedDialogs::Kind::MessageBox).size(), 1u);
    EXPECT_EQ(dialogs->calls()[0].text, QStringLiteral("File Rebuild Successful!"));
}

// An unchanged folder asks nothing; another writable one asks a "Question?" box, Yes also naming
// the old folder as the copy source; an absent, relative or unwritable path gets a "Set Directory
// Now" exclamation and stores nothing.
TEST_F(UserOptionsTest, SetDirectoryNowAsksOnlyForAnotherDirectoryAndRefusesBadOnes)
{
    const QString other = dir.filePath(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkpath(other));
    const QString locked = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    // File modes as a user meets them, also when the tests run as root.
    pinwell::testing::Unprivileged user(dir.path());
    ASSERT_TRUE(user.ok()) << user.reason();
    // Owner read and execute only, so the folder cannot be written to.
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    const struct
    {
        const char* what;
        QString entry;
        std::optional<int> answer; // nullopt: no question expected
        QString directory;         // "DefaultDirectory" afterwards
        QString copyFrom;          // "DefaultDirectoryCopy" afterwards
    } cases[] = {
        {"unchanged", data, std::nullopt, data, QString()},
        {"another, Yes", other, platform::Dialogs::Yes, other, data},
        {"another, No", other, platform::Dialogs::No, other, QString()},
        {"missing", dir.filePath(QStringLiteral("gone")), std::nullopt, QString(), QString()},
        {"relative", QStringLiteral("other"), std::nullopt, QString(), QString()},
        {"not writable", locked, std::nullopt, QString(), QString()},
    };
    for (const auto& c : cases) {
        settings.remove(QString(), QStringLiteral("DefaultDirectory"));
        settings.remove(QString(), QStringLiteral("DefaultDirectoryCopy"));
        dialogs->clear();
        if (c.answer)
            dialogs->answerMessageBox(*c.answer);
        options::UserOptions w(settings, services());
        child<QLineEdit>(w, "dataDirectory")->setText(c.entry);
        w.setDirectoryNow();
        const auto boxes = dialogs->calls(ScriptedDialogs::Kind::MessageBox);
        // Only an unchanged entry raises no box at all.
        ASSERT_EQ(boxes.size(), c.entry == data ? 0u : 1u) << c.what;
        if (c.answer) {
            EXPECT_EQ(boxes[0].title, QStringLiteral("Question?")) << c.what;
        }
        EXPECT_EQ(stored("DefaultDirectory"), c.directory) << c.what;
        EXPECT_EQ(stored("DefaultDirectoryCopy"), c.copyFrom) << c.what;
        if (!c.answer && c.entry != data) {
            EXPECT_EQ(boxes[0].title, QStringLiteral("Set Directory Now")) << c.what;
            EXPECT_EQ(boxes[0].icon, platform::Dialogs::Icon::Exclamation) << c.what;
        }
    }
    // Write permission is given back so the temporary folder can be removed.
    ASSERT_TRUE(
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

TEST_F(UserOptionsTest, RollBackListAndRestoreNowNameTheChosenCopy)
{
    for (const char* name : {"JOTBOX.001", "JOTBOX.002"}) {
        QFile f(QDir(data).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3000, 'x'));
    }
    options::UserOptions w(settings, services());
    auto* list = child<QTreeWidget>(w, "rollBackList");
    ASSERT_EQ(list->topLevelItemCount(), 2);
    // 3000 bytes are shown as "3 KB" in column 3.
    EXPECT_EQ(list->topLevelItem(0)->text(3), QStringLiteral("3 KB"));
    // Copies made while the window is open are not listed.
    QFile later(QDir(data).filePath(QStringLiteral("JOTBOX.003")));
    ASSERT_TRUE(later.open(QIODevice::WriteOnly));
    later.close();
    list->setCurrentItem(list->topLevelItem(1));
    const QString chosen = list->topLevelItem(1)->text(0);
    // restoreNow names the chosen row's column-0 text in RestoreFileName and leaves the result
    // Rejected; the list still has two rows, so the copy made later was not added.
    w.restoreNow();
    EXPECT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(ProgramState::instance().RestoreFileName, chosen);
    EXPECT_EQ(w.result(), QDialog::Rejected);
}

TEST_F(UserOptionsTest, BackupDialogsShareTheDirectoryEntry)
{
    {
        StickyTable t(data);
        ASSERT_EQ(t.open(), 0);
    }
    const QString target = dir.filePath(QStringLiteral("usb"));
    ASSERT_TRUE(QDir().mkpath(target));
    options::UserOptions w(settings, services());
    // The picker's answer; it opens at the data folder and its answer is written back into the
    // data-directory entry.
    dialogs->answerFileName(target);
    w.backup();
    const auto asked = dialogs->calls(ScriptedDialogs::Kind::Directory);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].detail, data);
    EXPECT_EQ(w.dataDirectoryEntry(), target);
    const auto boxes = dialogs->calls(ScriptedDialogs::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Backup Complete!"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("Pinwell has been copied to ") + target);
    EXPECT_TRUE(QFileInfo::exists(QDir(target).filePath(QStringLiteral("JOTBOX.TPS"))));
    // The next dialog starts where the last one ended.
    w.restore();
    // Restore's picker opens at the folder backup chose, since both read the shared entry.
    EXPECT_EQ(dialogs->calls(ScriptedDialogs::Kind::Directory).back().detail, target);
}

// A restore from the General tab puts the backup in place and marks the
// notes changed, so that the next synchronisation uploads them.
TEST_F(UserOptionsTest, ARestoreThroughTheWindowMarksTheNotesChanged)
{
    // Adds count notes, all by "ABC" on date 80000, with ENTRYTIME 1 to count so each record
    // differs.
    const auto addNotes = [](const QString& where, int count) {
        StickyTable t(where);
        ASSERT_EQ(t.open(), 0);
        for (int i = 1; i <= count; ++i) {
            t.clear();
            t.rec.ENTRYPER = QStringLiteral("ABC");
            t.rec.ENTRYDATE = 80000;
            t.rec.ENTRYTIME = i;
            ASSERT_EQ(t.add(), 0);
        }
    };
    addNotes(data, 2);
    const QString backup = dir.filePath(QStringLiteral("usb"));
    ASSERT_TRUE(QDir().mkpath(backup));
    addNotes(backup, 5);
    // Cleared first so the 1 afterwards shows the restore set it.
    ProgramState::instance().NotesChanged = 0;
    options::UserOptions w(settings, services());
    dialogs->answerFileName(backup);
    // Ok answers the first box; the second box is the completion message.
    dialogs->answerMessageBox(platform::Dialogs::Ok);
    w.restore();
    const auto boxes = dialogs->calls(ScriptedDialogs::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].title, QStringLiteral("Restore Complete!")) << boxes[1].text;
    EXPECT_EQ(ProgramState::instance().NotesChanged, 1);
    qint64 count = 0;
    StickyTable t(data);
    ASSERT_EQ(t.open(), 0);
    ASSERT_EQ(t.count(count), 0);
    // The data table now holds the backup's 5 notes instead of its own 2.
    EXPECT_EQ(count, 5);
    // The replaced file is listed as a roll-back copy at once.
    EXPECT_EQ(child<QTreeWidget>(w, "rollBackList")->topLevelItemCount(), 1);
}

// The first run opens the options window: OK with initials lets the start
// go on; Cancel ends it with the message that initials are needed.
TEST(FirstRunOptionsTest, OkStartsAndCancelEndsWithTheInitialsMessage)
{
    // A StartUi that records general errors as title, second and first argument, and whose first
    // run opens the real window with default services, reads flag1, types "NEW", then accepts or
    // cancels.
    struct Ui : StartUi
    {
        platform::SettingsStore* settings = nullptr;
        bool ok = false;
        QStringList flagShown;
        std::vector<QStringList> errors;
        void generalError(const QString& m, const QString& s, const QString& t) override
        {
            errors.push_back({t, s, m});
        }
        void messageBox(const QString&, const QString&, Icon) override {}
        void runFirstRun() override
        {
            options::UserOptions w(*settings, {});
            flagShown << w.findChild<QLineEdit*>(QStringLiteral("flag1"))->text();
            w.findChild<QLineEdit*>(QStringLiteral("initials"))->setText(QStringLiteral("NEW"));
            if (ok)
                w.accept();
            else
                w.reject();
        }
        void runNoteWindow(const QString&) override {}
        int runConverter(const QString&, const QString&, QString&) override { return 0; }
    };
    // Own home folder; a language file of 294 lines "Message n" lets the expected error be read by
    // message number.
    pinwell::testing::TestHome home;
    const QString startDir = QDir(home.path()).filePath(QStringLiteral("start"));
    ASSERT_TRUE(QDir().mkpath(startDir));
    QFile lng(QDir(startDir).filePath(QStringLiteral("jotbox.lng")));
    ASSERT_TRUE(lng.open(QIODevice::WriteOnly));
    for (int n = 1; n <= 294; ++n)
        lng.write("Message " + QByteArray::number(n) + "\r\n");
    lng.close();
    platform::SettingsStore settings(
        QDir(home.configDir()).filePath(QStringLiteral("Hollin/Pinwell.conf")));
    ScriptedDialogs::install();
    ProgramState& state = ProgramState::instance();
    for (const bool ok : {false, true}) {
        state.reset();
        Ui ui;
        ui.settings = &settings;
        ui.ok = ok;
        StartSequence start(
            ui, settings, state,
            {QStringLiteral("/opt/pinwell/bin"), startDir, {}, QStringLiteral("al")});
        EXPECT_EQ(start.run(), ok);
        // The instance lock is released so the next pass of the loop can start again in this
        // process.
        start.instanceLock().release();
        EXPECT_EQ(ui.flagShown, QStringList{QStringLiteral("Temporary Note")});
        if (ok) {
            EXPECT_TRUE(ui.errors.empty());
            EXPECT_EQ(state.EntryPer, QStringLiteral("NEW"));
        } else {
            ASSERT_EQ(ui.errors.size(), 1u);
            // Cancel gives one error made of messages 184, 185 and 186, and no UserID is stored.
            EXPECT_EQ(ui.errors[0], (QStringList{"Message 184", "Message 185", "Message 186"}));
            EXPECT_EQ(settings.read(QString(), QStringLiteral("UserID")), QString());
        }
    }
}

TEST(AboutScreenTest, ShowsTheDataAndClosesAtTheThirtiethTick)
{
    QTemporaryDir dir;
    platform::SettingsStore settings(dir.filePath(QStringLiteral("Pinwell.conf")));
    ProgramState::instance().reset();
    ProgramState::instance().DataDirectory = dir.path();
    ProgramState::instance().SyncFailed = 1;
    {
        StickyTable t(dir.path());
        ASSERT_EQ(t.open(), 0);
        // Another user's notes and a filed note count too.
        for (const char* user : {"AB", "CD", "CD"}) {
            t.clear();
            t.rec.ENTRYPER = QString::fromLatin1(user);
            t.rec.FILED = t.rec.ENTRYPER == QLatin1String("AB") ? 1 : 0;
            // ENTRYTIME is the name length plus 1 for "CD": AB gets 2, both CD rows get 3; the
            // static n gives dates 1, 2, 3 so the two CD rows still differ.
            t.rec.ENTRYTIME = int(t.rec.ENTRYPER.size()) + (user[0] == 'C' ? 1 : 0);
            static int n = 0;
            t.rec.ENTRYDATE = ++n;
            ASSERT_EQ(t.add(), 0);
        }
    }
    options::AboutScreen w(settings);
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("About Pinwell"));
    // All three count, the other user's notes and the filed one included.
    EXPECT_EQ(w.countLine(), QStringLiteral("Total Notes: 3"));
    EXPECT_EQ(w.directoryLine(), QDir(dir.path()).canonicalPath());
    EXPECT_EQ(w.syncLine(), QStringLiteral("None  (Currently Working OffLine)"));
    // LastTick - 1 ticks leave the box open; the LastTick-th closes it as Accepted.
    for (int i = 1; i < options::AboutScreen::LastTick; ++i)
        w.tick();
    EXPECT_TRUE(w.isVisible());
    w.tick();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

} // namespace

// The session start entry: the box shows whether the file is there; OK
// writes a valid entry or removes it; a folder that cannot be written keeps
// the window open with nothing stored.
TEST_F(UserOptionsTest, StartingWithTheSessionWritesAndRemovesTheAutostartEntry)
{
    const QString config = dir.filePath(QStringLiteral("config"));
    // XDG_CONFIG_HOME points into the temporary folder, so the entry is written as
    // config/autostart/pinwell.desktop there.
    pinwell::testing::ScopedEnv xdg("XDG_CONFIG_HOME", config.toUtf8());
    const QString entry = config + QStringLiteral("/autostart/pinwell.desktop");
    // Opens a window, checks the box shows the expected state, sets it, presses OK and returns
    // whether it was accepted.
    const auto okWith = [&](bool shown, bool on) {
        options::UserOptions w(settings, services());
        w.show();
        auto* box = child<QCheckBox>(w, "startWithSession");
        EXPECT_EQ(box->isChecked(), shown);
        box->setChecked(on);
        w.accept();
        return w.result() == QDialog::Accepted;
    };

    ASSERT_TRUE(okWith(false, true));
    ASSERT_TRUE(QFileInfo::exists(entry));
    QProcess validate;
    // desktop-file-validate must be installed; it has to exit 0 and print nothing.
    validate.start(QStringLiteral("desktop-file-validate"), {entry});
    ASSERT_TRUE(validate.waitForFinished(20000)) << "desktop-file-validate is missing";
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();
    EXPECT_EQ(validate.readAll(), QByteArray()); // no warnings either
    const QSettings written(entry, QSettings::IniFormat);
    EXPECT_EQ(written.value(QStringLiteral("Desktop Entry/Exec")).toString(),
              QCoreApplication::applicationFilePath());
    EXPECT_TRUE(options::autostartEnabled());

    // Switched off inside the file by another tool: shown off, and OK with
    // the box ticked writes a working entry again.
    {
        QFile f(entry);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("Hidden=true\n");
    }
    // An appended Hidden=true turns the entry off though the file exists, so the box shows
    // unticked.
    EXPECT_FALSE(options::autostartEnabled());
    ASSERT_TRUE(okWith(false, true));
    EXPECT_TRUE(options::autostartEnabled());

    ASSERT_TRUE(okWith(true, false));
    EXPECT_FALSE(QFileInfo::exists(entry));
    // Removing an entry that is already absent still accepts.
    EXPECT_TRUE(okWith(false, false)); // nothing to remove is no error

    // A file where the folder should be.
    ASSERT_TRUE(QDir(config + QStringLiteral("/autostart")).removeRecursively());
    // A plain file where the autostart folder goes makes writing fail: OK is refused with one box
    // naming autostart, UserName stays "Before", focus goes to the box.
    QFile blocker(config + QStringLiteral("/autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    dialogs->clear();
    write("UserName", "Before");
    options::UserOptions w(settings, services());
    w.show();
    child<QLineEdit>(w, "fullName")->setText(QStringLiteral("After"));
    child<QCheckBox>(w, "startWithSession")->setChecked(true);
    w.accept();
    EXPECT_NE(w.result(), QDialog::Accepted);
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(dialogs->calls(ScriptedDialogs::Kind::MessageBox).size(), 1u);
    EXPECT_TRUE(dialogs->calls(ScriptedDialogs::Kind::MessageBox)[0].text.contains(
        QStringLiteral("autostart")));
    EXPECT_EQ(stored("UserName"), QStringLiteral("Before"));
    EXPECT_EQ(w.focusWidget(), w.findChild<QWidget*>(QStringLiteral("startWithSession")));
}

// Exec lines for program paths a desktop entry must quote.
TEST(AutostartEntryTest, ExecQuotesWhatTheDesktopEntryRulesReserve)
{
    // A plain path stays unquoted; a space brings double quotes; % is doubled either way; inside
    // quotes $, ` and " get a backslash and then every backslash is doubled, so $ appears as \\$
    // and one backslash as four.
    const struct
    {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/usr/bin/jotbox", "Exec=/usr/bin/jotbox\n"},
        {"/home/a b/jotbox", "Exec=\"/home/a b/jotbox\"\n"},
        {"/opt/100%/jotbox", "Exec=/opt/100%%/jotbox\n"},
        {"/opt/$x`y\"/jotbox", "Exec=\"/opt/\\\\$x\\\\`y\\\\\"/jotbox\"\n"},
        {"/opt/back\\slash", "Exec=\"/opt/back\\\\\\\\slash\"\n"},
    };
    for (const auto& c : cases) {
        const QByteArray entry = options::autostartEntry(QString::fromUtf8(c.path));
        EXPECT_TRUE(entry.contains(c.exec)) << c.path << "\n" << entry.toStdString();
    }
}
