// The options window as the control window runs it, with the program's own
// services: from the start of a new user, and from the tray when it chose a
// roll-back copy to put back.
#include "ControlWindowFixture.h"
#include "options/DataFiles.h"
#include "options/widgets/UserOptions.h"
#include "platform/store/Database.h"

#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

using namespace pinwell;
using namespace pinwell::testing;
using platform::testing::ScriptedDialogs;

namespace {

class OptionsControlTest : public ControlWindowFixture
{
protected:
    // Calls `inside` with the options window once it runs modally.
    static void whenOptionsOpen(QTimer& poll, std::function<void(options::UserOptions&)> inside)
    {
        QObject::connect(&poll, &QTimer::timeout, [&poll, inside] {
            if (auto* w = qobject_cast<options::UserOptions*>(QApplication::activeModalWidget())) {
                poll.stop();
                inside(*w);
            }
        });
        poll.start(10);
    }

    qint64 notesInDataFile() const
    {
        StickyTable t(dataDir);
        EXPECT_EQ(t.open(), 0);
        qint64 n = -1;
        EXPECT_EQ(t.count(n), 0);
        return n;
    }
};

} // namespace

// A new user: the start opens the options window; its OK lets the start go
// on with the initials given there.
TEST_F(OptionsControlTest, TheFirstRunOpensTheOptionsWindow)
{
    settings.remove(QString(), QStringLiteral("UserID"));
    QTimer poll;
    QString flagShown;
    whenOptionsOpen(poll, [&](options::UserOptions& w) {
        flagShown = w.findChild<QLineEdit*>(QStringLiteral("flag1"))->text();
        w.findChild<QLineEdit*>(QStringLiteral("initials"))->setText(QStringLiteral("NEW"));
        w.accept();
    });
    start();
    EXPECT_FALSE(poll.isActive()) << "the options window never opened";
    EXPECT_FALSE(flagShown.isEmpty()); // the first run's flag names were there to see
    EXPECT_EQ(state.EntryPer, QStringLiteral("NEW"));
    EXPECT_EQ(settings.read(QString(), QStringLiteral("UserID")), QStringLiteral("NEW"));
    EXPECT_FALSE(window->isFinished());
}

// Restore Now in the options window, opened from the tray: once it has
// closed the control window puts the copy back, runs the upload with the
// tray showing it, and leaves the state for the next synchronisation.
TEST_F(OptionsControlTest, APutBackFromTheTrayUploadsWithTheSyncPictureShown)
{
    addNote({.title = "kept"});
    ASSERT_EQ(store::Database::copySnapshot(QDir(dataDir).filePath(QStringLiteral("JOTBOX.TPS")),
                                            QDir(dataDir).filePath(QStringLiteral("JOTBOX.001"))),
              0);
    addNote({.title = "later"});
    start();
    ASSERT_EQ(notesInDataFile(), 2);
    std::vector<int> runs;
    liveServices().ftpSynchronize = [&](int mode) {
        runs.push_back(mode);
        EXPECT_EQ(trayPicture(), QStringLiteral("NOTES2_ICO"));
        EXPECT_EQ(notesInDataFile(), 1);
    };
    state.StartupSyncDone = 1;
    state.DownloadPending = 1;
    state.NotesChanged = 0;

    QTimer poll;
    whenOptionsOpen(poll, [](options::UserOptions& w) {
        auto* list = w.findChild<QTreeWidget*>(QStringLiteral("rollBackList"));
        ASSERT_EQ(list->topLevelItemCount(), 1);
        list->setCurrentItem(list->topLevelItem(0));
        w.restoreNow();
    });
    window->runMenuChoice(control::TrayCommand::Options, QString());
    EXPECT_FALSE(poll.isActive()) << "the options window never opened";

    EXPECT_EQ(runs, std::vector<int>{1});
    EXPECT_EQ(trayPicture(), QStringLiteral("JOTBOX_ICO"));
    EXPECT_EQ(notesInDataFile(), 1);
    EXPECT_EQ(state.DownloadPending, 0);
    EXPECT_EQ(state.NotesChanged, 1);
    EXPECT_EQ(state.StartupSyncDone, 0);
    EXPECT_TRUE(state.RestoreFileName.isEmpty());
    const auto told = dialogs->calls(ScriptedDialogs::Kind::GeneralError);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].title, Translate(193));
    // The file that was in use is now the roll-back copy.
    EXPECT_TRUE(options::checkDataFile(QDir(dataDir).filePath(QStringLiteral("JOTBOX.001"))).ok());
}
