// The control window's frame: the Exit route closes the notes at one tick and
// the window at the next, then keeps a roll-back copy; a close from the
// system goes the same way.
#include "control/widgets/EntryWindow.h"
#include "core/ProgramState.h"
#include "platform/WindowRegistry.h"
#include "platform/settings/SettingsStore.h"
#include "support/QtPrint.h"
#include "sync/ExitStep.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace pinwell;

namespace {

// Stands in for a note window: counts the close-down events it gets.
class FakeNote : public QObject {
public:
    int closeDowns = 0;
    void customEvent(QEvent* e) override
    {
        if (e->type() == platform::NumberedEvent::type() &&
            static_cast<platform::NumberedEvent*>(e)->code() == platform::Event::CloseDown)
            ++closeDowns;
    }
};

class EntryWindowTest : public ::testing::Test {
protected:
    QString oldCurrent = QDir::currentPath();
    QString dataDir = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("Pinwell"));
    platform::SettingsStore& settings = platform::SettingsStore::user();

    void SetUp() override
    {
        ProgramState::instance().reset();
        resetExitStepForTests();
        QDir(dataDir).removeRecursively();
        settings.write(QString(), QStringLiteral("UserID"), QStringLiteral("WIN"));
        settings.write(QString(), QStringLiteral("FTPRollBack"), QString());
    }
    void TearDown() override
    {
        QDir::setCurrent(oldCurrent);
        ProgramState::instance().reset();
    }
    StartEnvironment env() const
    {
        return {QStringLiteral(PINWELL_BUILD_DIR), QStringLiteral(PINWELL_SOURCE_DIR "/assets"), {},
                QStringLiteral("tester")};
    }
};

} // namespace

TEST_F(EntryWindowTest, ExitClosesNotesThenTheWindowAndKeepsARollBackCopy)
{
    EntryWindow window(settings, env());
    ASSERT_TRUE(window.start());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(ProgramState::instance().ControlThread, window.windowId());

    FakeNote a, b;
    auto& registry = platform::WindowRegistry::instance();
    const int idA = registry.add(&a), idB = registry.add(&b);
    ProgramState::instance().addOpenNote(QStringLiteral("00800000000001WIN"), idA);
    ProgramState::instance().addOpenNote(QStringLiteral("00800000000002WIN"), idB);

    QSignalSpy finished(&window, &EntryWindow::finished);
    window.exitApplication();
    EXPECT_EQ(window.mode(), EntryWindow::CloseNotes);
    window.tick();
    EXPECT_EQ(window.mode(), EntryWindow::CloseControl);
    EXPECT_TRUE(ProgramState::instance().OpenNotes.empty());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(a.closeDowns, 1);
    EXPECT_EQ(b.closeDowns, 1);
    EXPECT_EQ(finished.count(), 0);

    window.tick();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(window.isFinished());
    EXPECT_TRUE(QFile::exists(QDir(dataDir).filePath(QStringLiteral("JOTBOX.001"))));
    registry.remove(idA);
    registry.remove(idB);
}

TEST_F(EntryWindowTest, FirstStartAddsADefaultSubject)
{
    {
        EntryWindow window(settings, env());
        ASSERT_TRUE(window.start());
    }
    Sticky2Table subjects(dataDir);
    ASSERT_EQ(subjects.open(), 0);
    EXPECT_EQ(subjects.setPhysical(), 0);
    ASSERT_EQ(subjects.next(), 0);
    EXPECT_EQ(subjects.rec.ENTRYPER, QStringLiteral("WIN"));
    EXPECT_TRUE(subjects.rec.SUBJECT.startsWith(QLatin1String("(No ")));
    EXPECT_NE(subjects.next(), 0);
}

TEST_F(EntryWindowTest, RollBackCopiesGoRoundTheRingOfTen)
{
    QDir().mkpath(dataDir);
    {
        StickyTable t(dataDir);
        ASSERT_EQ(t.open(), 0);
    }
    struct Case {
        const char* stored;
        const char* expected;
    };
    const Case cases[] = {{"", "JOTBOX.001"}, {"0", "JOTBOX.001"}, {"4", "JOTBOX.005"},
                          {"9", "JOTBOX.010"}, {"10", "JOTBOX.001"}, {"-3", "JOTBOX.001"}};
    for (const Case& c : cases) {
        settings.write(QString(), QStringLiteral("FTPRollBack"), QString::fromLatin1(c.stored));
        QString name;
        ASSERT_EQ(writeRollBackCopy(settings, dataDir, &name), 0);
        EXPECT_EQ(name, QString::fromLatin1(c.expected));
        EXPECT_TRUE(QFile::exists(QDir(dataDir).filePath(name)));
        EXPECT_EQ(settings.read(QString(), QStringLiteral("FTPRollBack")),
                  QString::number(name.right(3).toInt()));
    }
}
