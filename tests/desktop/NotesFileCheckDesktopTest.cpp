// The real jotbox on a notes file with a damaged page inside: the notes come
// up first, then the check finds the damage and says so once, naming the good
// roll-back copy; however the program ends, that copy is not pushed out.
#include "DesktopHelpers.h"
#include "support/QtPrint.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>

using namespace pinwell;
using namespace pinwell::desktop;

namespace {

QByteArray contentsOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Grows the notes file by a table of small rows, so its last pages are pages
// of a table's tree (the check reads those).
bool growNotesFile(const QString& file)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlcipher"), {file});
    shell.write("PRAGMA key='806pe47(';\n"
                "CREATE TABLE filler(x);\n"
                "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 500)\n"
                "  INSERT INTO filler SELECT randomblob(200) FROM c;\n");
    shell.closeWriteChannel();
    return shell.waitForFinished() && shell.exitCode() == 0;
}

void zeroPageNearTheEnd(const QString& file)
{
    constexpr qint64 Page = 1024;
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_GT(f.size() / Page, 60);
    ASSERT_TRUE(f.seek((f.size() / Page - 20) * Page));
    ASSERT_EQ(f.write(QByteArray(Page, '\0')), Page);
}

} // namespace

TEST(NotesFileCheckDesktopTest, TheDamageIsToldOnceAfterTheNotesAreUpAndTheRingKeepsTheGoodCopy)
{
    JotboxRun jotbox;
    const QString key =
        jotbox.addNote(QStringLiteral("Shown at start"), "some text", 2); // opens at start
    ASSERT_FALSE(key.isEmpty());
    const QDir data(jotbox.dataDirectory());
    const QString notesFile = data.filePath(QStringLiteral("JOTBOX.TPS"));
    const QString goodCopy = data.filePath(QStringLiteral("JOTBOX.001"));
    ASSERT_TRUE(growNotesFile(notesFile));
    ASSERT_TRUE(QFile::copy(notesFile, goodCopy));
    jotbox.setSetting(QStringLiteral("FTPRollBack"), QStringLiteral("1"));
    zeroPageNearTheEnd(notesFile);
    const QByteArray goodBytes = contentsOf(goodCopy);

    struct Run
    {
        const char* what;
        std::function<void()> before;
        const char* verdict;
        bool told;
        QStringList ringAfter;
    };
    const Run runs[] = {
        {"first start on the damaged file",
         [] {},
         "damaged, told",
         true,
         {QStringLiteral("JOTBOX.001")}},
        {"second start", [] {}, "damaged, told before", false, {QStringLiteral("JOTBOX.001")}},
        {"the good copy put back",
         [&] {
             ASSERT_TRUE(QFile::remove(notesFile));
             ASSERT_TRUE(QFile::copy(goodCopy, notesFile));
         },
         "passed",
         false,
         {QStringLiteral("JOTBOX.001"), QStringLiteral("JOTBOX.002")}},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.what);
        r.before();
        ASSERT_TRUE(jotbox.start());
        ASSERT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: notes file check: ") +
                                             QLatin1String(r.verdict) + QLatin1Char('\n'),
                                         60000))
            << jotbox.output();
        const QString out = jotbox.output();
        // The start-up note is up before the check begins.
        const qsizetype shown = out.indexOf(QStringLiteral("jotbox: note shown ") + key);
        const qsizetype started = out.indexOf(QStringLiteral("jotbox: notes file check started"));
        ASSERT_GE(shown, 0) << out;
        EXPECT_GT(started, shown) << out;
        const qsizetype message = out.indexOf(QStringLiteral("GeneralError: Damaged Notes File"));
        EXPECT_EQ(message >= 0, r.told) << out;
        if (r.told) {
            const QString line = out.mid(message).section(QLatin1Char('\n'), 0, 0);
            EXPECT_TRUE(line.contains(notesFile)) << line;
            EXPECT_TRUE(line.contains(
                QStringLiteral("The newest roll-back copy that passes the check is ") + goodCopy))
                << line;
        }
        // The session ends: the notes are saved and the exit step runs.
        EXPECT_TRUE(jotbox.terminate());
        EXPECT_EQ(data.entryList({QStringLiteral("JOTBOX.0*")}), r.ringAfter);
        EXPECT_EQ(contentsOf(goodCopy), goodBytes);
    }
}
