// Printing a note into real PDF files, offscreen, read back with poppler's
// tools: what prints, where, on how many pages, what the options leave out,
// and what goes wrong loudly.
#include "notes/widgets/PrintNote.h"

#include "NoteTestHelpers.h"
#include "WhenShown.h"
#include "core/ProgramState.h"
#include "notes/NoteDocument.h"
#include "platform/StdDate.h"
#include "platform/store/StoreError.h"
#include "platform/testing/ScriptedDialogs.h"
#include "support/QtPrint.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QPageSize>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace pinwell;
using notes::PrintOptionsWindow;
using platform::testing::ScriptedDialogs;

namespace {

QString tool(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString pdfText(const QString& pdf)
{
    return tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

int pdfPages(const QString& pdf)
{
    for (const QString& line : tool(QStringLiteral("pdfinfo"), {pdf}).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

class PrintNoteTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ProgramState& state = ProgramState::instance();
    ScriptedDialogs* dialogs = nullptr;
    int printed = 0;

    void SetUp() override
    {
        state.reset();
        state.DataDirectory = dir.path();
        state.EntryPer = QStringLiteral("TST");
        dialogs = ScriptedDialogs::install();
        notes::PrintSettings::instance() = notes::PrintSettings{};
    }
    void TearDown() override
    {
        platform::Dialogs::install(std::make_unique<platform::LoggingDialogs>());
        notes::PrintSettings::instance() = notes::PrintSettings{};
        state.reset();
    }

    std::unique_ptr<notes::NoteDocument>
    note(const QByteArray& text, const std::function<void(Sticky&)>& more = {}, int time = 1)
    {
        const QString key = pinwell::testing::storeNote(dir.path(), text, time, 3, more);
        auto doc = std::make_unique<notes::NoteDocument>(dir.path());
        EXPECT_EQ(doc->open(), store::NoError);
        EXPECT_EQ(doc->read(*NoteKey::parse(key)), store::NoError);
        doc->loadText(QStringLiteral("General"));
        return doc;
    }
    void addSlip(const notes::NoteDocument& doc, qint64 hours, qint64 rate, const QString& what)
    {
        Sticky3Table slips(dir.path());
        ASSERT_EQ(slips.open(), store::NoError);
        slips.rec.ENTRYPER = doc.record().ENTRYPER;
        slips.rec.ENTRYDATE = doc.record().ENTRYDATE;
        slips.rec.ENTRYTIME = doc.record().ENTRYTIME;
        slips.rec.LOGDATE = StdDate::fromYmd(2026, 3, 2);
        slips.rec.LOGTIME = StdTime::fromHms(9, int(hours % 60));
        slips.rec.SUBJECT = what;
        slips.rec.HOURS.units = hours;
        slips.rec.RATE.units = rate;
        ASSERT_EQ(slips.add(), store::NoError);
    }
    // Prints through the options window into `pdf` (chosen as the printer
    // the first time), with `inside` done in the window first.
    void print(notes::NoteDocument& doc, const QString& pdf,
               std::function<void(PrintOptionsWindow*)> inside = {}, bool ok = true)
    {
        pinwell::testing::whenShown<PrintOptionsWindow>([&, inside, ok](PrintOptionsWindow* w) {
            platform::Dialogs::PrinterChoice choice;
            choice.outputFile = pdf;
            dialogs->answerPrinter(choice);
            w->printerButton()->click();
            if (inside)
                inside(w);
            w->findChild<QPushButton*>(ok ? QStringLiteral("OKBUTTON")
                                          : QStringLiteral("CANCELBUTTON"))
                ->click();
        });
        notes::PrintNote(doc, nullptr);
    }
};

} // namespace

TEST_F(PrintNoteTest, TitleTextTimesheetAndFooter)
{
    auto doc = note("The text of the note.",
                    [](Sticky& s) { s.TITLEBAR = QStringLiteral("<b>A & B</b> Ünïcode"); });
    addSlip(*doc, 150, 4000000, QStringLiteral("Writing"));
    addSlip(*doc, 25, 3333300, QStringLiteral("Reading"));
    const QString pdf = dir.filePath(QStringLiteral("slips.pdf"));
    print(*doc, pdf);
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("<b>A & B</b> Ünïcode"))) << text;
    EXPECT_TRUE(text.contains(QStringLiteral("The text of the note."))) << text;
    for (const char* shown : {"Time Slips", "Writing", "60.00", "8.33", "1.75", "68.33", "40.00000",
                              "33.33300", "Created:", "Page 1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown << "\n" << text;
    EXPECT_EQ(pdfPages(pdf), 1);
    EXPECT_EQ(dialogs->calls(ScriptedDialogs::Kind::GeneralError).size(), 0u);

    // Without slips: no timesheet.
    auto bare = note("Only text.", {}, 2);
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    print(*bare, plain);
    const QString plainText = pdfText(plain);
    EXPECT_TRUE(plainText.contains(QStringLiteral("Only text.")));
    EXPECT_FALSE(plainText.contains(QStringLiteral("Time Slips")));
}

TEST_F(PrintNoteTest, TheOptionsLeaveOutTheirPartAndHoldForTheNextPrint)
{
    auto doc = note("Body.", [](Sticky& s) { s.TITLEBAR = QStringLiteral("Heading"); });
    const struct
    {
        const char* box;
        const char* gone;
    } cases[] = {
        {"PHIDETITLE", "Heading"},
        {"PHIDECREATED", "Created:"},
        {"PHIDEPAGENUMBER", "Page 1"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        notes::PrintSettings::instance() = notes::PrintSettings{};
        const QString pdf = dir.filePath(QStringLiteral("option%1.pdf").arg(++n));
        print(*doc, pdf, [&](PrintOptionsWindow* w) {
            w->findChild<QCheckBox*>(QString::fromLatin1(c.box))->setChecked(true);
        });
        const QString text = pdfText(pdf);
        EXPECT_FALSE(text.contains(QString::fromLatin1(c.gone))) << text;
        EXPECT_TRUE(text.contains(QStringLiteral("Body.")));
        // The box is still ticked for the next print.
        bool ticked = false;
        print(
            *doc, pdf,
            [&](PrintOptionsWindow* w) {
                ticked = w->findChild<QCheckBox*>(QString::fromLatin1(c.box))->isChecked();
            },
            false);
        EXPECT_TRUE(ticked);
    }
}

TEST_F(PrintNoteTest, ALongNoteFlowsOverPagesInOrderAndWhole)
{
    QByteArray text;
    int lines = 0;
    while (text.size() < 24000)
        text += "Line " + QByteArray::number(++lines) + " of a long note.\r\n";
    auto doc = note(text, [](Sticky& s) { s.TITLEBAR = QStringLiteral("Long one"); });
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    print(*doc, pdf);
    const int pages = pdfPages(pdf);
    ASSERT_GT(pages, 5);
    const QString out = pdfText(pdf);
    int from = 0;
    for (int i = 1; i <= lines; ++i) {
        const QString line = QStringLiteral("Line %1 of a long note.").arg(i);
        const int at = int(out.indexOf(line, from));
        ASSERT_GE(at, 0) << "line " << i << " missing or out of order";
        EXPECT_EQ(out.indexOf(line, at + 1), -1) << "line " << i << " printed twice";
        from = at;
    }
    EXPECT_EQ(out.count(QStringLiteral("Long one")), pages);
    for (int p = 1; p <= pages; ++p)
        EXPECT_TRUE(out.contains(QStringLiteral("Page %1").arg(p)));
}

TEST_F(PrintNoteTest, CancelPrintsNothingAndAnUnwritableFileIsSaid)
{
    auto doc = note("Text.");
    const QString pdf = dir.filePath(QStringLiteral("cancelled.pdf"));
    print(*doc, pdf, {}, false);
    EXPECT_FALSE(QFile::exists(pdf));

    const QString missing = dir.filePath(QStringLiteral("no/such/folder/out.pdf"));
    print(*doc, missing);
    EXPECT_FALSE(QFile::exists(missing));
    const auto errors = dialogs->calls(ScriptedDialogs::Kind::GeneralError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].detail.contains(QStringLiteral("out.pdf"))) << errors[0].detail;

    // A cancelled printer dialog keeps the printer chosen before.
    notes::PrintSettings::instance().printerChosen = true;
    notes::PrintSettings::instance().printer.outputFile = pdf;
    pinwell::testing::whenShown<PrintOptionsWindow>([&](PrintOptionsWindow* w) {
        dialogs->answerPrinter(std::nullopt);
        w->printerButton()->click();
        EXPECT_EQ(w->printerButton()->text(), QStringLiteral("Use: cancelled.pdf"));
        w->reject();
    });
    notes::PrintNote(*doc, nullptr);
}

TEST_F(PrintNoteTest, FromManageNotesEveryTabPrintsInOrderWithoutMarkers)
{
    std::vector<notes::NoteTab> tabs = {
        {1, QStringLiteral("Alpha"), {}, QStringLiteral("first text")},
        {2, QStringLiteral("Beta"), {}, QStringLiteral("second text")},
        {3, QStringLiteral("Gamma"), {}, QStringLiteral("third text")},
    };
    auto doc = note(notes::composeStored(tabs, QStringLiteral("/tmp/sound.wav")));
    const QString pdf = dir.filePath(QStringLiteral("tabs.pdf"));
    pinwell::testing::whenShown<PrintOptionsWindow>([&](PrintOptionsWindow* w) {
        platform::Dialogs::PrinterChoice choice;
        choice.outputFile = pdf;
        dialogs->answerPrinter(choice);
        w->printerButton()->click();
        w->accept();
    });
    notes::PrintRecord(doc->record(), dir.path(), nullptr);
    const QString text = pdfText(pdf);
    const qsizetype a = text.indexOf(QStringLiteral("Alpha"));
    const qsizetype b = text.indexOf(QStringLiteral("second text"));
    const qsizetype c = text.indexOf(QStringLiteral("Gamma"));
    EXPECT_TRUE(a >= 0 && a < b && b < c) << text;
    EXPECT_FALSE(text.contains(QStringLiteral("sound.wav")));
    EXPECT_FALSE(text.contains(QChar(0xFC)));
    EXPECT_FALSE(text.contains(QChar(0xFD)));
}

TEST_F(PrintNoteTest, AChosenFontServesOnePrintOnly)
{
    auto doc = note("Fonts.");
    const QString first = dir.filePath(QStringLiteral("serif.pdf"));
    print(*doc, first, [&](PrintOptionsWindow* w) {
        dialogs->answerFont(
            platform::Dialogs::FontChoice{QStringLiteral("DejaVu Serif"), 12, 0, 0});
        w->findChild<QPushButton*>(QStringLiteral("BUTTON3"))->click();
    });
    EXPECT_TRUE(tool(QStringLiteral("pdffonts"), {first}).contains(QStringLiteral("Serif")));
    const QString second = dir.filePath(QStringLiteral("again.pdf"));
    print(*doc, second);
    EXPECT_FALSE(tool(QStringLiteral("pdffonts"), {second}).contains(QStringLiteral("Serif")));
}

TEST_F(PrintNoteTest, PartsStandWhereTheyBelongOnLetterAndA4)
{
    auto doc = note("Body", [](Sticky& s) { s.TITLEBAR = QStringLiteral("Placed"); });
    addSlip(*doc, 150, 4000000, QStringLiteral("Placing"));
    // Each word and where its box starts, in thousandths of an inch from
    // the paper's corner (x of the left edge, or of the right edge for
    // right-aligned numbers; y of the band the word sits in).
    struct Place
    {
        const char* word;
        double x, y;
        bool right;
    };
    const Place places[] = {
        {"Placed", 729 + 73, 385 + 52, false},
        {"Created:", 729 + 73, 10458 + 63, false},
        {"1<", 729 + 5719 + 1531, 10458 + 73, true}, // the page number's right edge
    };
    for (const auto& size : {QPageSize::Letter, QPageSize::A4}) {
        SCOPED_TRACE(int(size));
        const QString pdf = dir.filePath(QStringLiteral("placed%1.pdf").arg(int(size)));
        notes::PrintSettings::instance() = notes::PrintSettings{};
        platform::Dialogs::PrinterChoice choice;
        choice.outputFile = pdf;
        choice.pageSize = int(size);
        pinwell::testing::whenShown<PrintOptionsWindow>([&](PrintOptionsWindow* w) {
            dialogs->answerPrinter(choice);
            w->printerButton()->click();
            w->accept();
        });
        notes::PrintNote(*doc, nullptr);
        const QString boxes =
            tool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        for (const Place& p : places) {
            // A word ending in "<" is matched whole, others by their start.
            QString text = QString::fromLatin1(p.word);
            const bool whole = text.endsWith(QLatin1Char('<'));
            if (whole)
                text.chop(1);
            const QRegularExpression word(
                QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                               "yMax=\"([0-9.]+)\">%1%2</word>")
                    .arg(QRegularExpression::escape(text),
                         whole ? QString() : QStringLiteral("[^<]*")));
            const auto m = word.match(boxes);
            ASSERT_TRUE(m.hasMatch()) << p.word;
            const double x = (p.right ? m.captured(3) : m.captured(1)).toDouble() / 72 * 1000;
            const double y = m.captured(2).toDouble() / 72 * 1000;
            EXPECT_NEAR(x, p.x, 60) << p.word;
            EXPECT_NEAR(y, p.y, 150) << p.word;
        }
    }
}
