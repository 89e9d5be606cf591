// The table of settings: what every value reads as when it is absent, how
// each type goes to disk and back, the limits, and that the sources use no
// settings name the table does not know.
#include "core/Settings.h"
#include "platform/settings/SettingsStore.h"
#include "support/QtPrint.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using pinwell::FontSetting;
using pinwell::Setting;
using pinwell::platform::SettingsStore;
namespace settings = pinwell::settings;

namespace {

class SettingsTableTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString file() const { return dir.filePath(QStringLiteral("Pinwell.conf")); }

    QTemporaryDir dir;
    SettingsStore store{file()};
};

TEST_F(SettingsTableTest, NamesAreUniqueAndTheNumberedFamiliesNameTheirValues)
{
    for (const settings::Row& row : settings::table()) {
        const QString name = QString::fromLatin1(row.name);
        SCOPED_TRACE(name.toStdString());
        // find() compares as the settings file does, so a second row whose
        // name differs only in letter case would be a second name for one value.
        EXPECT_EQ(settings::find(QString::fromLatin1(row.section), name.toLower()), &row);
        if (row.type == settings::Type::Text && row.width > 0) {
            EXPECT_LE(qstrlen(row.absent), size_t(row.width));
            if (row.initial) {
                EXPECT_LE(qstrlen(row.initial), size_t(row.width));
            }
        }
        if (row.type == settings::Type::Number) {
            EXPECT_LE(row.min, row.max);
        }
    }
    EXPECT_EQ(settings::find(QString(), QStringLiteral("NoSuchSetting")), nullptr);
    EXPECT_EQ(settings::find(QString(), QStringLiteral("01")), nullptr); // it is under "Email"

    struct Family
    {
        Setting (*of)(int);
        int first, last;
        const char* pattern;
    };
    for (const Family& f : {Family{settings::flagName, 1, 7, "Flag%1"},
                            Family{settings::flagColor, 1, 7, "FlagColor%1"},
                            Family{settings::findNote, 1, 15, "FindNote%1"},
                            Family{settings::clipboardFilter, 0, 3, "ClipboardFilter%1"}}) {
        for (int n = f.first; n <= f.last; ++n)
            EXPECT_EQ(settings::name(f.of(n)), QString::fromLatin1(f.pattern).arg(n));
    }
    for (int n = 1; n <= 10; ++n) {
        EXPECT_EQ(settings::name(settings::emailAddress(n)),
                  QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')));
        EXPECT_EQ(settings::section(settings::emailAddress(n)), QStringLiteral("Email"));
    }
}

TEST_F(SettingsTableTest, EveryValueReadsAsItsAbsentValueFromAnEmptyFile)
{
    for (const settings::Row& row : settings::table()) {
        if (row.place != settings::Place::SettingsFile)
            continue;
        SCOPED_TRACE(row.name);
        const QString absent = QString::fromLatin1(row.absent);
        switch (row.type) {
        case settings::Type::Text:
        case settings::Type::Decimal:
            EXPECT_EQ(settings::readText(store, row.id), absent);
            break;
        case settings::Type::Flag:
            EXPECT_FALSE(settings::readFlag(store, row.id));
            break;
        case settings::Type::Number:
            EXPECT_EQ(settings::readNumber(store, row.id), absent.toLongLong());
            break;
        }
    }
    // The values whose absent value is not plain blank or 0.
    EXPECT_EQ(settings::readInt(store, Setting::FTPWaitTimeAtStartup), 100);
    EXPECT_EQ(settings::readInt(store, Setting::DefaultColor), 0); // shown as colour 1
    EXPECT_EQ(settings::readInt(store, Setting::FTPRollBack), 0);  // the next copy is 1
    EXPECT_EQ(FontSetting::read(store), FontSetting{});
    EXPECT_FALSE(FontSetting::read(store).isSet());
    EXPECT_FALSE(settings::readIniFlag(dir.filePath(QStringLiteral("pinwell.ini")),
                                       Setting::NoGuestAccount));
    EXPECT_FALSE(QFileInfo::exists(file())) << "reading creates nothing";
}

TEST_F(SettingsTableTest, EachTypeGoesToDiskUnderItsNameAndReadsBack)
{
    const QString blanks = QStringLiteral("  two  blanks  ");
    EXPECT_TRUE(settings::writeText(store, Setting::UserName, QStringLiteral("Ann Example")));
    EXPECT_TRUE(settings::writeText(store, Setting::NetworkPassword, blanks));
    EXPECT_TRUE(settings::writeFlag(store, Setting::SortNotes, true));
    EXPECT_TRUE(settings::writeFlag(store, Setting::PopupSkip, false));
    EXPECT_TRUE(settings::writeNumber(store, Setting::NoteAdjustDown, -25));
    EXPECT_TRUE(settings::writeNumber(store, Setting::RescueFilesShownUpTo, 1765000000123LL));
    EXPECT_TRUE(settings::writeText(store, Setting::TimeSheetBillRate, QStringLiteral("12.50")));
    EXPECT_TRUE(settings::writeText(store, settings::emailAddress(3), QStringLiteral("a@b.test")));
    EXPECT_TRUE(settings::writeValues(store, {{Setting::FTPSite, QStringLiteral("ftp.test")},
                                              {Setting::FTPUser, QStringLiteral("ann")}}));

    // A second store reads the file itself, not the first one's cache.
    SettingsStore again(file());
    struct Case
    {
        const char* section;
        const char* name;
        QString onDisk;
    };
    for (const Case& c :
         {Case{"", "UserName", QStringLiteral("Ann Example")}, Case{"", "NetworkPassword", blanks},
          Case{"", "SortNotes", "1"}, Case{"", "PopupSkip", "0"}, Case{"", "NoteAdjustDown", "-25"},
          Case{"", "RescueFilesShownUpTo", "1765000000123"}, Case{"", "TimeSheetBillRate", "12.50"},
          Case{"Email", "03", "a@b.test"}, Case{"", "FTPSite", "ftp.test"},
          Case{"", "FTPUser", "ann"}}) {
        EXPECT_EQ(again.read(QString::fromLatin1(c.section), QString::fromLatin1(c.name)), c.onDisk)
            << c.name;
    }
    EXPECT_EQ(settings::readText(again, Setting::UserName), QStringLiteral("Ann Example"));
    EXPECT_EQ(settings::readText(again, Setting::NetworkPassword), blanks);
    EXPECT_TRUE(settings::readFlag(again, Setting::SortNotes));
    EXPECT_FALSE(settings::readFlag(again, Setting::PopupSkip));
    EXPECT_EQ(settings::readInt(again, Setting::NoteAdjustDown), -25);
    EXPECT_EQ(settings::readNumber(again, Setting::RescueFilesShownUpTo), 1765000000123LL);
    EXPECT_EQ(settings::readText(again, Setting::TimeSheetBillRate), QStringLiteral("12.50"));
    EXPECT_EQ(settings::readText(again, settings::emailAddress(3)), QStringLiteral("a@b.test"));
    EXPECT_EQ(again.read(QString(), QStringLiteral("03")), QString()) << "not in the main key";

    // Removing brings the absent value back.
    EXPECT_TRUE(settings::remove(store, Setting::NoteAdjustDown));
    EXPECT_EQ(settings::readInt(SettingsStore(file()), Setting::NoteAdjustDown), 0);
}

TEST_F(SettingsTableTest, FirstRunValuesAndTheFontGoInOneChangeEach)
{
    EXPECT_TRUE(settings::writeInitial(store, {Setting::Flag1, Setting::Flag2, Setting::Flag3,
                                               Setting::Flag4, Setting::Flag5, Setting::Flag6,
                                               Setting::Flag7}));
    EXPECT_EQ(settings::readText(store, Setting::Flag1), QStringLiteral("Temporary Note"));
    EXPECT_EQ(settings::readText(store, Setting::Flag7), QStringLiteral("Private Note"));
    EXPECT_TRUE(settings::writeInitial(
        store, {Setting::ClipboardHistoryD, Setting::NewToClipboard, Setting::ClipboardFilter1}));
    EXPECT_EQ(settings::readInt(store, Setting::ClipboardHistoryD), 7);
    EXPECT_EQ(settings::readText(store, Setting::NewToClipboard), QStringLiteral("No"));
    EXPECT_EQ(settings::readText(store, Setting::ClipboardFilter1),
              QStringLiteral("url|www.|http:|//"));

    FontSetting font;
    font.face = QStringLiteral("DejaVu Sans");
    font.size = 11;
    font.color = 0x0000FF;
    font.style = 700 | FontSetting::Italic | FontSetting::StrikeOut;
    ASSERT_TRUE(font.write(store));
    EXPECT_EQ(store.read(QString(), QStringLiteral("FontFace")), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(store.read(QString(), QStringLiteral("FontStyle")),
              QString::number(700 | 0x1000 | 0x4000));
    const FontSetting back = FontSetting::read(SettingsStore(file()));
    EXPECT_EQ(back, font);
    EXPECT_TRUE(back.isSet());
    EXPECT_EQ(back.weight(), 700);
    EXPECT_TRUE(back.italic());
    EXPECT_FALSE(back.underline());
    EXPECT_TRUE(back.strikeOut());

    // A face longer than its 32 characters is cut on the way to disk; blanks
    // around a face read away.
    font.face = QString(40, QLatin1Char('F'));
    ASSERT_TRUE(font.write(store));
    EXPECT_EQ(store.read(QString(), QStringLiteral("FontFace")), QString(32, QLatin1Char('F')));
    store.write(QString(), QStringLiteral("FontFace"), QStringLiteral("  Serif "));
    EXPECT_EQ(FontSetting::read(store).face, QStringLiteral("Serif"));
}

// What a stored text reads as through the typed accessor of its row.
QString typedRead(const SettingsStore& store, Setting s)
{
    switch (settings::row(s).type) {
    case settings::Type::Flag:
        return settings::readFlag(store, s) ? QStringLiteral("on") : QStringLiteral("off");
    case settings::Type::Number:
        return QString::number(settings::readNumber(store, s));
    default:
        return settings::readText(store, s);
    }
}

TEST_F(SettingsTableTest, ValuesBeyondTheirLimitsAreCutOrClampedAsTheTableSays)
{
    const QString longPath = QStringLiteral("/home/ann/") + QString(300, QLatin1Char('d'));
    struct Case
    {
        Setting setting;
        QString stored;
        QString reads;
    };
    const Case cases[] = {
        // Texts are cut to their width; paths are never cut.
        {Setting::UserID, "ABCD", "ABC"},
        {Setting::UserName, QString(70, QLatin1Char('n')), QString(64, QLatin1Char('n'))},
        {Setting::Flag2, QString(33, QLatin1Char('f')), QString(32, QLatin1Char('f'))},
        {Setting::ClipboardFilter0, QString(81, QLatin1Char('c')), QString(80, QLatin1Char('c'))},
        {Setting::DefaultDirectory, longPath, longPath},
        // Flags: only 1 is on.
        {Setting::SortNotes, " 1 ", "on"},
        {Setting::SortNotes, "+1", "on"},
        {Setting::SortNotes, "2", "off"},
        {Setting::SortNotes, "yes", "off"},
        {Setting::FTPShutdownSync, "-1", "off"},
        // Numbers with a range that has no meaning outside it read as absent.
        {Setting::TaskOpenLast, "3", "3"},
        {Setting::TaskOpenLast, "4", "0"},
        {Setting::TaskOpenLast, "-1", "0"},
        {Setting::DefaultColor, "7", "7"},
        {Setting::DefaultColor, "8", "0"},
        {Setting::FTPRollBack, "10", "10"},
        {Setting::FTPRollBack, "11", "0"},
        {Setting::NetworkPort, "70000", "0"},
        {Setting::FTPNextSyncTime, "8640001", "0"},
        // ... and those with a measure are clamped.
        {Setting::InactiveTransparency, "150", "100"},
        {Setting::InactiveTransparency, "-5", "0"},
        {Setting::FlagColor3, "-7", "0"},
        {Setting::ClipboardHistoryD, "40000", "32767"},
        {Setting::FTPWaitTimeAtStartup, "20", "100"},
        {Setting::FTPWaitTimeAtStartup, "500", "500"},
        {Setting::FTPWaitTimeAtStartup, "soon", "100"},
        // What is not a number (or not an int) reads as absent.
        {Setting::NoteAdjustDown, " -12 ", "-12"},
        {Setting::NoteAdjustDown, "12px", "0"},
        {Setting::NoteAdjustDown, "3000000000", "0"},
        {Setting::RescueFilesShownUpTo, "3000000000", "3000000000"},
        {Setting::RescueFilesShownUpTo, "-3", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << settings::row(c.setting).name << " = \"" << c.stored.toStdString() << '"');
        ASSERT_TRUE(store.write(settings::section(c.setting), settings::name(c.setting), c.stored));
        EXPECT_EQ(typedRead(store, c.setting), c.reads);
    }

    // Writing a text cuts it to its width too, so the file holds what reads back.
    settings::writeText(store, Setting::UserID, QStringLiteral("WXYZ"));
    EXPECT_EQ(store.read(QString(), QStringLiteral("UserID")), QStringLiteral("WXY"));

    // The INI entry: "1" alone is on.
    const QString ini = dir.filePath(QStringLiteral("pinwell.ini"));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[PINWELL]\r\nNoGuestAccount= 1 \r\n");
    f.close();
    EXPECT_TRUE(settings::readIniFlag(ini, Setting::NoGuestAccount));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[PINWELL]\r\nNoGuestAccount=yes\r\n");
    f.close();
    EXPECT_FALSE(settings::readIniFlag(ini, Setting::NoGuestAccount));
}

// ---------------------------------------------------------------------------
// The source scan: no file of src/ hands the settings store a name of its
// own. A name the table has is read through its Setting; a new one needs a
// row first.

struct NameUse
{
    QString section; // as written; meaningful when sectionKnown
    bool sectionKnown = false;
    QString name;
    int line = 0;
};

// A string literal, bare or as the argument of a wrapper such as
// QStringLiteral(...); its text is the named group.
QString literal(const char* group)
{
    return QStringLiteral(R"re((?:[A-Za-z_][A-Za-z_0-9:]*\s*\(\s*)?u?"(?<%1>[^"\\]*)"\)?)re")
        .arg(QLatin1String(group));
}

const QString Identifier = QStringLiteral(R"([A-Za-z_][A-Za-z_0-9]*)");

// The subkey argument: the main key as QString() or {}, a literal, or a name.
QString subkeyArgument()
{
    return QStringLiteral(R"((?<subkey>QString\s*\(\s*\)|QString\s*\{\s*\}|\{\s*\}|%1|%2))")
        .arg(literal("subkeyLiteral"), Identifier);
}

int lineOf(const QString& source, qsizetype offset)
{
    return int(source.left(offset).count(QLatin1Char('\n'))) + 1;
}

// The literal a name stands for in this file ("const QString Key =
// QStringLiteral("...")"), or a null string when it is not such a constant.
QString constantValue(const QString& source, const QString& identifier)
{
    const QRegularExpression definition(
        QStringLiteral(R"(\b%1\s*(?:=|\(|\{)\s*%2)")
            .arg(QRegularExpression::escape(identifier), literal("value")));
    const auto m = definition.match(source);
    return m.hasMatch() ? m.captured(QStringLiteral("value")) : QString();
}

void resolveSubkey(const QString& source, const QRegularExpressionMatch& m, NameUse* use)
{
    const QString arg = m.captured(QStringLiteral("subkey"));
    if (!m.captured(QStringLiteral("subkeyLiteral")).isNull()) {
        use->section = m.captured(QStringLiteral("subkeyLiteral"));
        use->sectionKnown = true;
    } else if (arg.startsWith(QLatin1String("QString")) || arg.startsWith(QLatin1Char('{'))) {
        use->sectionKnown = true; // the main key
    } else {
        // A constant names its subkey; anything else (a parameter, a member)
        // may be any of them.
        use->section = constantValue(source, arg);
        use->sectionKnown = !use->section.isNull();
    }
}

// Every settings name a source file hands to SettingsStore as a literal (or
// as a constant defined from one): read, readInt, write, writeNumber and
// remove calls, and the pairs given to writeValues.
std::vector<NameUse> namesUsedWithTheStore(const QString& source)
{
    std::vector<NameUse> uses;
    const QRegularExpression call(
        QStringLiteral(R"((?:\.|->)\s*(?:read|readInt|write|writeNumber|remove)\s*\(\s*%1\s*,\s*)"
                       R"((?:%2|(?<constant>%3)\s*[,)]))")
            .arg(subkeyArgument(), literal("name"), Identifier));
    for (auto it = call.globalMatch(source); it.hasNext();) {
        const auto m = it.next();
        NameUse use;
        use.line = lineOf(source, m.capturedStart());
        resolveSubkey(source, m, &use);
        use.name = m.captured(QStringLiteral("name"));
        if (use.name.isNull())
            use.name = constantValue(source, m.captured(QStringLiteral("constant")));
        if (!use.name.isNull())
            uses.push_back(use);
    }

    const QRegularExpression manyValues(
        QStringLiteral(R"((?:\.|->)\s*writeValues\s*\(\s*%1\s*,(?<list>[^;]*))")
            .arg(subkeyArgument()));
    const QRegularExpression pair(
        QStringLiteral(R"(\{\s*(?:%1|(?<constant>%2))\s*,)").arg(literal("name"), Identifier));
    for (auto it = manyValues.globalMatch(source); it.hasNext();) {
        const auto m = it.next();
        NameUse base;
        resolveSubkey(source, m, &base);
        const QString list = m.captured(QStringLiteral("list"));
        for (auto p = pair.globalMatch(list); p.hasNext();) {
            const auto pm = p.next();
            NameUse use = base;
            use.line = lineOf(source, m.capturedStart(QStringLiteral("list")) + pm.capturedStart());
            use.name = pm.captured(QStringLiteral("name"));
            if (use.name.isNull())
                use.name = constantValue(source, pm.captured(QStringLiteral("constant")));
            if (!use.name.isNull())
                uses.push_back(use);
        }
    }
    std::sort(uses.begin(), uses.end(),
              [](const NameUse& a, const NameUse& b) { return a.line < b.line; });
    return uses;
}

// Whether the table has the value; "Flag%1" stands for the numbered family.
bool inTable(const NameUse& use)
{
    QStringList parts = use.name.split(QRegularExpression(QStringLiteral(R"(%\d)")));
    for (QString& part : parts)
        part = QRegularExpression::escape(part);
    const QString pattern = parts.join(QStringLiteral(R"(\d+)"));
    const QRegularExpression name(QRegularExpression::anchoredPattern(pattern),
                                  QRegularExpression::CaseInsensitiveOption);
    for (const settings::Row& row : settings::table()) {
        if (row.place != settings::Place::SettingsFile)
            continue;
        if (use.sectionKnown &&
            use.section.compare(QLatin1String(row.section), Qt::CaseInsensitive) != 0)
            continue;
        if (name.match(QLatin1String(row.name)).hasMatch())
            return true;
    }
    return false;
}

TEST(SettingsSourceScan, FindsNamesAtStoreCallsAndNothingElse)
{
    struct Case
    {
        const char* source;
        std::vector<const char*> names; // found, in order
    };
    const Case cases[] = {
        {R"(settings().readInt(Main, QStringLiteral("SmallTitleBar")) == 1)", {"SmallTitleBar"}},
        {"m_settings.write(QString(), QStringLiteral(\"UserID\"), text);", {"UserID"}},
        {"if (s->readInt(\n        QString{},\n        QStringLiteral(\"FTPWaitTimeAtStartup\")))",
         {"FTPWaitTimeAtStartup"}},
        {R"(store.remove({}, u"FindNote3"_s);)", {"FindNote3"}},
        {R"(store.read(QStringLiteral("Email"), QStringLiteral("01"));)", {"01"}},
        {R"(user().read(QString(), QStringLiteral("Flag%1").arg(k + 1)))", {"Flag%1"}},
        {"const QString ShownKey = QStringLiteral(\"RescueFilesShownUpTo\");\n"
         "x = settings.read(QString(), ShownKey).toLongLong();",
         {"RescueFilesShownUpTo"}},
        {"s.writeValues(Main, {{QStringLiteral(\"Flag1\"), QStringLiteral(\"Temporary Note\")},\n"
         "                     {QStringLiteral(\"ClipboardFilter1\"), QStringLiteral(\"a|b\")}});",
         {"Flag1", "ClipboardFilter1"}},
        {R"(m_settings.readInt(QString(), QStringLiteral("NoSuchSetting")))", {"NoSuchSetting"}},
        // Not the settings store, or no literal name:
        {R"(::write(fd, "crash report\n", 13);)", {}},
        {R"(file.write("abc"); hash.remove("key"); stream.read(buffer, 4);)", {}},
        {R"(IniFile::readEntry(QStringLiteral("Tray"), QStringLiteral("Error"), QString(), f);)",
         {}},
        {R"(out.write(data.constData(), "x"); settings.read(QString(), name);)", {}},
        {R"(// "FlagColor1".."FlagColor7" into CustomColors)", {}},
        {R"(settings::readFlag(store, Setting::SortNotes); store.read(sub, settings::name(s));)",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        std::vector<QString> found;
        for (const NameUse& use : namesUsedWithTheStore(QString::fromLatin1(c.source)))
            found.push_back(use.name);
        std::vector<QString> expected;
        for (const char* n : c.names)
            expected.push_back(QString::fromLatin1(n));
        EXPECT_EQ(found, expected);
    }

    // The check itself: names of the table pass in any letter case and in
    // their own section only; unknown names fail.
    EXPECT_TRUE(inTable({QString(), true, QStringLiteral("sortNotes"), 0}));
    EXPECT_TRUE(inTable({QStringLiteral("Email"), true, QStringLiteral("10"), 0}));
    EXPECT_FALSE(inTable({QString(), true, QStringLiteral("10"), 0}));
    EXPECT_TRUE(inTable({QString(), true, QStringLiteral("FlagColor%1"), 0}));
    EXPECT_TRUE(inTable({QString(), false, QStringLiteral("FTPShutdownSync"), 0}));
    EXPECT_FALSE(inTable({QString(), true, QStringLiteral("NoSuchSetting"), 0}));
    EXPECT_FALSE(inTable({QString(), true, QStringLiteral("Flag%1Name"), 0}));
}

TEST(SettingsSourceScan, SourcesNameSettingsThroughTheTableOnly)
{
    const QString src = QDir::cleanPath(QStringLiteral(PINWELL_SOURCE_DIR "/src"));
    ASSERT_TRUE(QFileInfo::exists(src + QStringLiteral("/core/Settings.h"))) << src.toStdString();
    // The store's own folder (with the window-position store, whose value
    // names are its own) and the table itself spell names by design.
    const QStringList skipped = {QStringLiteral("platform/settings/"),
                                 QStringLiteral("core/Settings.cpp")};
    int files = 0;
    QDirIterator it(src, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(src).relativeFilePath(path);
        if (std::any_of(skipped.begin(), skipped.end(),
                        [&](const QString& s) { return rel.startsWith(s); }))
            continue;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        ++files;
        for (const NameUse& use : namesUsedWithTheStore(QString::fromUtf8(f.readAll()))) {
            ADD_FAILURE() << "src/" << rel.toStdString() << ':' << use.line << ": setting \""
                          << use.name.toStdString() << '"'
                          << (inTable(use) ? " spelled out: use its Setting and the accessors of "
                                             "core/Settings.h"
                                           : " is not in the table of core/Settings.cpp");
        }
    }
    EXPECT_GT(files, 50);
}

} // namespace
