// The search history Manage notes and Find share: what each writes when a
// search is accepted, what comes back in a new window, and Clear List.
#include "manage/FindHistory.h"

#include "platform/settings/SettingsStore.h"
#include "support/QtPrint.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using namespace pinwell;
using namespace pinwell::manage;

namespace {

class FindHistoryTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    platform::SettingsStore settings{QDir(dir.path()).filePath(QStringLiteral("Pinwell.conf"))};

    static QString name(int n) { return QStringLiteral("FindNote%1").arg(n); }

    // Writes values 1, 2, ... as given ("" writes a blank value).
    void seed(const QStringList& values)
    {
        for (int i = 0; i < values.size(); ++i)
            settings.write(QString(), name(i + 1), values[i]);
    }
    // Values 1..20 as stored, "-" for an absent or blank one; trailing ones
    // dropped.
    QStringList stored() const
    {
        QStringList out;
        for (int n = 1; n <= 20; ++n) {
            const QString v = settings.read(QString(), name(n));
            out << (v.isEmpty() ? QStringLiteral("-") : v);
        }
        while (!out.isEmpty() && out.last() == QStringLiteral("-"))
            out.removeLast();
        return out;
    }
};

TEST_F(FindHistoryTest, ReadsTheNonBlankValuesOneToFifteenInOrder)
{
    seed({QStringLiteral("zulu"), QString(), QStringLiteral("alpha"), QStringLiteral("   ")});
    settings.write(QString(), name(15), QStringLiteral("fifteen"));
    settings.write(QString(), name(16), QStringLiteral("sixteen")); // never read back
    EXPECT_EQ(
        readFindHistory(settings),
        (QStringList{QStringLiteral("zulu"), QStringLiteral("alpha"), QStringLiteral("fifteen")}));
}

TEST_F(FindHistoryTest, ManageAcceptPutsTheTextFirstAndTheRestSorted)
{
    struct Case
    {
        const char* name;
        QStringList before; // values 1.. as stored when the window opened
        QString text;
        QStringList after; // values 1.. ("-" blank or absent)
        QStringList list;  // the drop list afterwards
    };
    const Case cases[] = {
        {"a new text joins the list",
         {"pear", "apple"},
         "fig",
         {"fig", "apple", "pear"},
         {"apple", "fig", "pear"}},
        {"a text from the list moves to the front",
         {"pear", "apple", "fig"},
         "pear",
         {"pear", "apple", "fig"},
         {"apple", "fig", "pear"}},
        {"letter case counts: twins stay twins",
         {"Pear", "apple"},
         "pear",
         {"pear", "apple", "Pear"},
         {"apple", "Pear", "pear"}},
        {"a blank search is stored first and not listed",
         {"pear", "apple"},
         "",
         {"-", "apple", "pear"},
         {"apple", "pear"}},
        // A blank "FindNote1" was skipped on reading; what moved up must not
        // stay behind under its old number too.
        {"no stale copy is left after a shorter write",
         {"", "apple", "pear"},
         "apple",
         {"apple", "pear"},
         {"apple", "pear"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int n = 1; n <= 20; ++n)
            settings.remove(QString(), name(n));
        seed(c.before);
        QStringList list = readFindHistory(settings);
        storeManageHistory(settings, c.text, list);
        EXPECT_EQ(stored(), c.after);
        EXPECT_EQ(list, c.list);
    }
}

TEST_F(FindHistoryTest, FindWritesTheTextFirstAndNeverAddsIt)
{
    struct Case
    {
        const char* name;
        QStringList before;
        QString text;
        QStringList after;
    };
    const Case cases[] = {
        {"the text first, the others sorted",
         {"pear", "apple", "fig"},
         "kiwi",
         {"kiwi", "apple", "fig", "pear"}},
        {"the text once, not again among the others",
         {"pear", "apple"},
         "apple",
         {"apple", "pear"}},
        {"a case twin stays", {"pear", "apple"}, "PEAR", {"PEAR", "apple", "pear"}},
        {"a blank text writes a blank first value and nothing else",
         {"pear", "apple", "fig"},
         "",
         {"-", "apple", "fig"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int n = 1; n <= 20; ++n)
            settings.remove(QString(), name(n));
        seed(c.before);
        storeFindHistory(settings, c.text, readFindHistory(settings));
        EXPECT_EQ(stored(), c.after);
    }
}

// Long use: every window reads the history, accepts a new text, and goes.
TEST_F(FindHistoryTest, NeverMoreThanFifteenAreWrittenAndTheLastIsFirst)
{
    for (int i = 0; i < 25; ++i) {
        const QString text = QStringLiteral("text %1").arg(i, 2, 10, QLatin1Char('0'));
        QStringList list = readFindHistory(settings);
        if (i % 2 == 0)
            storeManageHistory(settings, text, list);
        else
            storeFindHistory(settings, text, list);
        EXPECT_TRUE(settings.read(QString(), name(16)).isEmpty()) << i;
    }
    QStringList history = readFindHistory(settings);
    ASSERT_EQ(history.size(), 15);
    EXPECT_EQ(history.first(), QStringLiteral("text 24"));
    EXPECT_EQ(history.removeDuplicates(), 0);
}

TEST_F(FindHistoryTest, ClearRemovesEveryFindNoteValueAndNothingElse)
{
    seed({QStringLiteral("a"), QString(), QStringLiteral("c")});
    settings.write(QString(), name(15), QStringLiteral("o"));
    // Left by versions that wrote past 15.
    settings.write(QString(), name(16), QStringLiteral("p"));
    settings.write(QString(), name(17), QStringLiteral("q"));
    settings.write(QString(), QStringLiteral("ManageNotes"), QStringLiteral("2"));

    clearFindHistory(settings);

    EXPECT_EQ(stored(), QStringList());
    EXPECT_TRUE(readFindHistory(settings).isEmpty());
    EXPECT_EQ(settings.read(QString(), QStringLiteral("ManageNotes")), QStringLiteral("2"));
    // A text searched after the clearing brings none of them back.
    storeFindHistory(settings, QStringLiteral("new"), readFindHistory(settings));
    EXPECT_EQ(stored(), QStringList{QStringLiteral("new")});
}

} // namespace
