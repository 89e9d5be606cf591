// The lock that keeps a note open in one window: taken, refused while held
// (with who holds it), taken over from a process that died, and the holder's
// window picked out of the desktop's windows.
#include "notes/NoteLock.h"

#include "support/QtPrint.h"
#include "support/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pinwell;
using namespace pinwell::notes;

namespace {

class NoteLockTest : public ::testing::Test
{
protected:
    QTemporaryDir runtime;
    pinwell::testing::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().toUtf8()};
    QTemporaryDir data;
    const QString key = QStringLiteral("00790000000001TST");
};

} // namespace

TEST_F(NoteLockTest, ASecondLockOnTheNoteIsRefusedAndSaysWhoHoldsIt)
{
    NoteLock first;
    ASSERT_EQ(first.acquire(data.path(), key), NoteLock::Result::Taken);
    first.record(0x1234567, QStringLiteral("Shopping\nlist ✓"));

    NoteLock second;
    EXPECT_EQ(second.acquire(data.path(), key), NoteLock::Result::HeldElsewhere);
    EXPECT_FALSE(second.isHeld());
    EXPECT_EQ(second.holder().pid, qint64(::getpid()));
    EXPECT_EQ(second.holder().windowId, 0x1234567u);
    EXPECT_EQ(second.holder().title, QStringLiteral("Shopping\nlist ✓"));

    // Initials compare without case, as the note key does; another note,
    // or the same key in another notes file, is another lock.
    EXPECT_EQ(second.acquire(data.path(), QStringLiteral("00790000000001tst")),
              NoteLock::Result::HeldElsewhere);
    QTemporaryDir otherData;
    EXPECT_EQ(NoteLock().acquire(otherData.path(), key), NoteLock::Result::Taken);
    EXPECT_EQ(NoteLock().acquire(data.path(), QStringLiteral("00790000000002TST")),
              NoteLock::Result::Taken);

    // Let go, the file goes and the note can be had again.
    first.release();
    EXPECT_FALSE(QFile::exists(NoteLock::lockPath(data.path(), key)));
    EXPECT_EQ(second.acquire(data.path(), key), NoteLock::Result::Taken);
}

TEST_F(NoteLockTest, ALockLeftByAProcessThatDiedIsTakenOver)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        NoteLock lock;
        const bool taken = lock.acquire(data.path(), key) == NoteLock::Result::Taken;
        ::_exit(taken ? 0 : 1); // dies holding it: nothing lets go
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFile::exists(NoteLock::lockPath(data.path(), key)));

    NoteLock lock;
    EXPECT_EQ(lock.acquire(data.path(), key), NoteLock::Result::Taken);
    EXPECT_TRUE(lock.isHeld());
}

TEST_F(NoteLockTest, InitialsOfAnyKindMakeAFileNameInTheRuntimeFolder)
{
    const QString odd = QStringLiteral("00790000000001A/.");
    NoteLock lock;
    ASSERT_EQ(lock.acquire(data.path(), odd), NoteLock::Result::Taken);
    const QString path = NoteLock::lockPath(data.path(), odd);
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(runtime.path()).absolutePath());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST(NoteLockHolderTest, TheHoldersWindowIsFoundByItsIdTitleOrAsItsOnlyOne)
{
    const std::vector<platform::DesktopWindow> desk = {
        {10, QStringLiteral("Editor"), true, 500},
        {11, QStringLiteral("Groceries"), true, 700},
        {12, QStringLiteral("Work"), true, 700},
        {13, QStringLiteral("Lone"), true, 800},
    };
    struct Case
    {
        NoteLockHolder holder;
        quint64 window;
    };
    const Case cases[] = {
        {{700, 12, QStringLiteral("Groceries")}, 12}, // the recorded id first
        {{700, 99, QStringLiteral("Work")}, 0},       // recorded but not on the screen
        {{800, 99, QString()}, 0},                    // even as the process's only window
        {{500, 13, QStringLiteral("Lone")}, 0},       // never another process's window
        {{700, 0, QStringLiteral("Groceries")}, 11},  // none recorded yet: the title
        {{700, 0, QStringLiteral("Other")}, 0},       // several, none with the title
        {{800, 0, QString()}, 13},                    // the process's only window
        {{900, 0, QString()}, 0},
        {{0, 10, QString()}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(holderWindow(desk, c.holder), c.window) << c.holder.pid << " " << c.holder.title;
}
