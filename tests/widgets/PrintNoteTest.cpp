// Printing a note into real PDF files, offscreen, read back with poppler's
// tools: what prints, where, on how many pages, what the options leave out,
// and what goes wrong loudly.
#include "notes/widgets/PrintNote.h"

#include "NoteTestHelpers.h"
#include "WhenShown.h"
#include "core/FormatPictures.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "notes/NoteDocument.h"
#include "notes/widgets/NoteReport.h"
#include "platform/StdDate.h"
#include "platform/settings/SettingsStore.h"
#include "platform/store/StoreError.h"
#include "platform/testing/ScriptedDialogs.h"
#include "support/QtPrint.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QImage>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using namespace pinwell;
using notes::PrintOptionsWindow;
using platform::testing::ScriptedDialogs;

namespace {

// The bands of the report, in thousandths of an inch from the paper's corner.
constexpr double BandX = 729, HeaderY = 385, BodyTop = 781, BodyBottom = 781 + 9646,
                 FooterY = 10458;

// Set in the second process of TheOptionsLiveInTheProcessOnly: the settings
// file of the first.
const char* const FirstProcessSettings = "PINWELL_PRINT_TEST_SETTINGS";

QByteArray toolBytes(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

QString tool(const QString& program, const QStringList& arguments)
{
    return QString::fromUtf8(toolBytes(program, arguments));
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

QString pdfFonts(const QString& pdf)
{
    return tool(QStringLiteral("pdffonts"), {pdf});
}

// A word as pdftotext -bbox finds it: its page (1-based) and its box in
// thousandths of an inch from the paper's top-left corner.
struct Word
{
    int page = 0;
    QString text;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

std::vector<Word> pdfWords(const QString& pdf)
{
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">(.*)</word>)re"));
    std::vector<Word> out;
    int page = 0;
    const QString boxes =
        tool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    for (const QString& line : boxes.split(QLatin1Char('\n'))) {
        if (line.trimmed().startsWith(QLatin1String("<page "))) {
            ++page;
            continue;
        }
        const auto m = word.match(line);
        if (!m.hasMatch())
            continue;
        QString text = m.captured(5);
        text.replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&apos;"), QLatin1String("'"))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        const auto at = [&](int i) { return m.captured(i).toDouble() / 72 * 1000; };
        out.push_back({page, text, at(1), at(2), at(3), at(4)});
    }
    return out;
}

const Word* findWord(const std::vector<Word>& words, const QString& text)
{
    for (const Word& w : words)
        if (w.text == text)
            return &w;
    return nullptr;
}

// The dark pixels of page `page` inside a box given in thousandths of an inch,
// rendered at 100 dots per inch (a pixel is ten thousandths).
int inkIn(const QString& pdf, int page, double x, double y, double w, double h)
{
    const QString p = QString::number(page);
    const QByteArray pgm = toolBytes(
        QStringLiteral("pdftoppm"),
        {QStringLiteral("-gray"), QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-f"),
         p, QStringLiteral("-l"), p, QStringLiteral("-x"), QString::number(int(x / 10)),
         QStringLiteral("-y"), QString::number(int(y / 10)), QStringLiteral("-W"),
         QString::number(int(w / 10)), QStringLiteral("-H"), QString::number(int(h / 10)), pdf});
    QImage image;
    if (!image.loadFromData(pgm, "PGM")) {
        ADD_FAILURE() << "pdftoppm gave no picture of " << pdf;
        return -1;
    }
    int dark = 0;
    for (int row = 0; row < image.height(); ++row)
        for (int col = 0; col < image.width(); ++col)
            dark += qGray(image.pixel(col, row)) < 200;
    return dark;
}

// The page numbers of the footers, in the order they print.
std::vector<int> footerPages(const QString& layoutText)
{
    static const QRegularExpression page(QStringLiteral("Page (\\d+)\\s*$"));
    std::vector<int> out;
    for (const QString& line : layoutText.split(QLatin1Char('\n')))
        if (const auto m = page.match(line); m.hasMatch())
            out.push_back(m.captured(1).toInt());
    return out;
}

std::vector<int> oneTo(int n)
{
    std::vector<int> out;
    for (int i = 1; i <= n; ++i)
        out.push_back(i);
    return out;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

template <class W> W* child(QWidget* w, const char* name)
{
    W* found = w->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// How the print options end: their OK or Cancel, or the preview's Print.
enum class Route { Ok, Cancel, Preview };

const char* routeName(Route r)
{
    return r == Route::Ok ? "OK" : r == Route::Cancel ? "Cancel" : "the preview's Print";
}

// The preview's Print action, found as a user finds it: by its text.
QAction* previewPrintAction(QPrintPreviewDialog* preview)
{
    for (QAction* a : preview->findChildren<QAction*>())
        if (a->text() == QStringLiteral("Print"))
            return a;
    return nullptr;
}

// Opens the preview from the options and runs `inside` on it once shown.
void inPreview(PrintOptionsWindow* w, std::function<void(QPrintPreviewDialog*)> inside)
{
    pinwell::testing::whenShown<QPrintPreviewDialog>([inside](QPrintPreviewDialog* preview) {
        inside(preview);
        if (preview->isVisible())
            preview->reject();
    });
    child<QPushButton>(w, "PREVIEW")->click();
}

int previewPageCount(QPrintPreviewDialog* preview)
{
    auto* view = preview->findChild<QPrintPreviewWidget*>();
    EXPECT_NE(view, nullptr);
    return view ? view->pageCount() : -1;
}

// Ends the options by `route`.
void finish(PrintOptionsWindow* w, Route route)
{
    if (route != Route::Preview) {
        child<QPushButton>(w, route == Route::Ok ? "OKBUTTON" : "CANCELBUTTON")->click();
        return;
    }
    inPreview(w, [](QPrintPreviewDialog* preview) {
        QAction* print = previewPrintAction(preview);
        ASSERT_NE(print, nullptr);
        // Should the preview ask for a printer of its own, it is told no.
        QTimer refuse;
        QObject::connect(&refuse, &QTimer::timeout, [] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QPrintDialog*>(top); d && d->isVisible()) {
                    ADD_FAILURE() << "the preview asked for a printer again";
                    d->reject();
                }
        });
        refuse.start(10);
        print->trigger();
        EXPECT_FALSE(preview->isVisible()) << "the preview stayed open after its Print";
    });
    if (w->isVisible()) {
        ADD_FAILURE() << "the print options stayed open after the preview's Print";
        w->reject();
    }
}

class PrintNoteTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ProgramState& state = ProgramState::instance();
    ScriptedDialogs* dialogs = nullptr;
    const bool secondProcess = qEnvironmentVariableIsSet(FirstProcessSettings);

    void SetUp() override
    {
        state.reset();
        state.DataDirectory = dir.path();
        state.EntryPer = QStringLiteral("TST");
        dialogs = ScriptedDialogs::install();
        if (secondProcess)
            return; // what the process starts with is under test
        notes::PrintSettings::instance() = notes::PrintSettings{};
        QFile::remove(platform::SettingsStore::userFilePath());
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
    // A note of `count` numbered lines titled "Long one".
    std::unique_ptr<notes::NoteDocument> longNote(int count)
    {
        QByteArray text;
        for (int i = 1; i <= count; ++i)
            text += "Line " + QByteArray::number(i) + " of a long note.\r\n";
        return note(text, [](Sticky& s) {
            s.TITLEBAR = QStringLiteral("Long one");
            s.SUBJECT = QStringLiteral("Long subject");
        });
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
    static platform::Dialogs::PrinterChoice pdfChoice(const QString& pdf)
    {
        platform::Dialogs::PrinterChoice choice;
        choice.outputFile = pdf;
        return choice;
    }
    // Prints through the options window on `choice` (chosen in the printer
    // dialog each time), with `inside` done in the window first, ending it
    // by `route`.
    void print(notes::NoteDocument& doc, const platform::Dialogs::PrinterChoice& choice,
               std::function<void(PrintOptionsWindow*)> inside, Route route)
    {
        pinwell::testing::whenShown<PrintOptionsWindow>(
            [this, choice, inside, route](PrintOptionsWindow* w) {
                dialogs->answerPrinter(choice);
                w->printerButton()->click();
                if (inside)
                    inside(w);
                finish(w, route);
            });
        notes::PrintNote(doc, nullptr);
    }
    void print(notes::NoteDocument& doc, const QString& pdf,
               std::function<void(PrintOptionsWindow*)> inside = {}, bool ok = true)
    {
        print(doc, pdfChoice(pdf), std::move(inside), ok ? Route::Ok : Route::Cancel);
    }
};

} // namespace

TEST_F(PrintNoteTest, TitleTextTimesheetAndFooter)
{
    const QString body =
        QStringLiteral("The text <i>of</i> the note: R&D, \u00fcber \u20ac5 \u00e9t\u00e9.");
    auto doc =
        note(body.toUtf8(), [](Sticky& s) { s.TITLEBAR = QStringLiteral("<b>A & B</b> Ünïcode"); });
    addSlip(*doc, 150, 4000000, QStringLiteral("Writing"));
    addSlip(*doc, 25, 3333300, QStringLiteral("Reading"));
    const QString pdf = dir.filePath(QStringLiteral("slips.pdf"));
    print(*doc, pdf);
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("<b>A & B</b> Ünïcode"))) << text;
    EXPECT_TRUE(text.contains(body)) << text;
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
    // Each box, the word it leaves out and the part of the page left blank
    // (thousandths of an inch): the header band, title and line; the stamp's
    // box; the page number's box.
    const struct
    {
        const char* box;
        const char* gone;
        double x, y, w, h;
    } cases[] = {
        {"PHIDETITLE", "Heading", BandX, HeaderY, 7500, BodyTop - HeaderY},
        {"PHIDECREATED", "Created:", BandX + 73, FooterY + 63, 5958, 188},
        {"PHIDEPAGENUMBER", "Page 1", BandX + 5719, FooterY + 73, 1531, 188},
    };
    // With nothing hidden every part is inked, and so is the title's line
    // beyond the short title's end.
    const QString all = dir.filePath(QStringLiteral("all.pdf"));
    print(*doc, all);
    for (const auto& c : cases)
        EXPECT_GT(inkIn(all, 1, c.x, c.y, c.w, c.h), 0) << c.box;
    EXPECT_GT(inkIn(all, 1, BandX + 3000, HeaderY + 231, 4000, 80), 0) << "the title's line";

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
        EXPECT_EQ(inkIn(pdf, 1, c.x, c.y, c.w, c.h), 0);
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
    // The most a note holds: 25,000 characters of lines and line ends.
    QStringList lines;
    QString text;
    while (text.size() < 25000 - 30) {
        lines << QStringLiteral("Line %1 of a long note.").arg(lines.size() + 1);
        text = lines.join(QStringLiteral("\r\n"));
    }
    lines.back() += QString(25000 - text.size(), QLatin1Char('z'));
    text = lines.join(QStringLiteral("\r\n"));
    ASSERT_EQ(text.size(), 25000);
    auto doc = note(text.toUtf8(), [](Sticky& s) { s.TITLEBAR = QStringLiteral("Long one"); });
    ASSERT_EQ(doc->tabs().front().text.size(), 25000 - (lines.size() - 1));
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    int previewed = -1;
    print(*doc, pdf, [&](PrintOptionsWindow* w) {
        inPreview(w, [&](QPrintPreviewDialog* preview) { previewed = previewPageCount(preview); });
    });
    const int pages = pdfPages(pdf);
    ASSERT_GT(pages, 5);
    EXPECT_EQ(pages, previewed);
    const QString out = pdfText(pdf);
    // The body read back is the note's text: every line once, in order,
    // nothing else between the headers and footers.
    QStringList body;
    for (QString line : out.split(QLatin1Char('\n'))) {
        line = line.remove(QLatin1Char('\f')).trimmed();
        if (!line.isEmpty() && line != QLatin1String("Long one") &&
            !line.startsWith(QLatin1String("Created:")))
            body << line;
    }
    EXPECT_EQ(body, lines);
    EXPECT_EQ(out.count(QStringLiteral("Long one")), pages);
    EXPECT_EQ(footerPages(out), oneTo(pages));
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
    addSlip(*doc, 25, 3333300, QStringLiteral("Second"));
    // The first words of the slips' date and of the stamp.
    const QString date = pictures::format(QStringLiteral("d017b"), StdDate::fromYmd(2026, 3, 2))
                             .section(QLatin1Char(' '), 0, 0);
    const QString stampStart = notes::creationStamp(doc->record()).section(QLatin1Char(' '), 0, 0);
    for (const auto& size : {QPageSize::Letter, QPageSize::A4}) {
        SCOPED_TRACE(int(size));
        const QString pdf = dir.filePath(QStringLiteral("placed%1.pdf").arg(int(size)));
        notes::PrintSettings::instance() = notes::PrintSettings{};
        platform::Dialogs::PrinterChoice choice = pdfChoice(pdf);
        choice.pageSize = int(size);
        pinwell::testing::whenShown<PrintOptionsWindow>([&](PrintOptionsWindow* w) {
            dialogs->answerPrinter(choice);
            w->printerButton()->click();
            w->accept();
        });
        notes::PrintNote(*doc, nullptr);
        const std::vector<Word> words = pdfWords(pdf);
        // The timesheet starts below the one line of text, its rows one line
        // of the report font high (the height of a word of it) and 20 apart.
        const Word* bodyWord = findWord(words, QStringLiteral("Body"));
        ASSERT_NE(bodyWord, nullptr);
        const double line = bodyWord->y1 - bodyWord->y0;
        const double sheet = BodyTop + 42 + line;
        const double row1 = sheet + 646 + 10, row2 = row1 + line + 20;
        const double totals = row2 + line + 10 + 42;
        // Each word and its box: x of the left edge, or of the right edge
        // for right-aligned words; the top and height of the box the word
        // is centred in (height 0: the word's top is the box's top, within
        // the larger tolerance of the header and footer).
        struct Place
        {
            QString word;
            double x;
            bool right;
            double y, height;
        };
        const Place places[] = {
            {QStringLiteral("Placed"), BandX + 73, false, HeaderY + 52, 0},
            {stampStart, BandX + 73, false, FooterY + 63, 0},
            {QStringLiteral("1"), BandX + 5719 + 1531, true, FooterY + 73, 0}, // page number
            {QStringLiteral("Time"), BandX + 52 + 40, false, sheet + 167, 188},
            {QStringLiteral("Date"), BandX + 42, false, sheet + 469, 188},
            {QStringLiteral("Comment"), BandX + 948, false, sheet + 469, 188},
            {QStringLiteral("Hours"), BandX + 4740 + 917, true, sheet + 469, 188},
            {QStringLiteral("Rate"), BandX + 5833 + 594, true, sheet + 469, 188},
            {QStringLiteral("Total"), BandX + 6542 + 688, true, sheet + 469, 188},
            {date, BandX + 42, false, row1, line},
            {QStringLiteral("Placing"), BandX + 948, false, row1, line},
            {QStringLiteral("1.50"), BandX + 4740 + 917, true, row1, line},
            {QStringLiteral("40.00000"), BandX + 5698 + 729, true, row1, line},
            {QStringLiteral("60.00"), BandX + 6438 + 792, true, row1, line},
            {QStringLiteral("Second"), BandX + 948, false, row2, line},
            {QStringLiteral("8.33"), BandX + 6438 + 792, true, row2, line},
            {QStringLiteral("1.75"), BandX + 4740 + 917, true, totals, 166},
            {QStringLiteral("68.33"), BandX + 6115 + 1115, true, totals, 166},
        };
        for (const Place& p : places) {
            const Word* w = findWord(words, p.word);
            ASSERT_NE(w, nullptr) << p.word;
            EXPECT_NEAR(p.right ? w->x1 : w->x0, p.x, 20) << p.word;
            if (p.height == 0)
                EXPECT_NEAR(w->y0, p.y, 150) << p.word;
            else
                EXPECT_NEAR((w->y0 + w->y1) / 2, p.y + p.height / 2, 20) << p.word;
        }
    }
}

// OK and the preview's Print are one print: a file that cannot be written is
// said, naming it; the page range of the printer dialog holds; the boxes are
// kept as ticked; the progress window shows the subject and its Cancel stops
// the job. Each time the options end.
TEST_F(PrintNoteTest, OkAndThePreviewsPrintAreOnePrint)
{
    auto doc = longNote(400);
    for (const Route route : {Route::Ok, Route::Preview}) {
        SCOPED_TRACE(routeName(route));
        const QString tag = route == Route::Ok ? QStringLiteral("ok") : QStringLiteral("preview");
        notes::PrintSettings::instance() = notes::PrintSettings{};
        dialogs->clear();

        const QString missing = dir.filePath(tag + QStringLiteral("/no/such/out.pdf"));
        print(*doc, pdfChoice(missing), {}, route);
        EXPECT_FALSE(QFile::exists(missing));
        const auto errors = dialogs->calls(ScriptedDialogs::Kind::GeneralError);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(errors[0].detail.contains(QStringLiteral("out.pdf"))) << errors[0].detail;

        platform::Dialogs::PrinterChoice range =
            pdfChoice(dir.filePath(tag + QStringLiteral("-range.pdf")));
        range.fromPage = 2;
        range.toPage = 3;
        print(
            *doc, range, [](PrintOptionsWindow* w) { w->hideTitle()->setChecked(true); }, route);
        EXPECT_EQ(pdfPages(range.outputFile), 2);
        const QString text = pdfText(range.outputFile);
        EXPECT_EQ(footerPages(text), (std::vector<int>{2, 3})) << text.left(2000);
        EXPECT_FALSE(text.contains(QStringLiteral("Long one")));
        EXPECT_TRUE(notes::PrintSettings::instance().hideTitle);

        // Cancel in the progress window once it shows.
        int cancels = 0;
        QTimer canceller;
        QObject::connect(&canceller, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* progress = qobject_cast<QProgressDialog*>(top);
                if (!progress || !progress->isVisible() || progress->wasCanceled())
                    continue;
                EXPECT_EQ(progress->windowTitle(), QStringLiteral("Print"));
                EXPECT_EQ(progress->labelText(), QStringLiteral("Long subject"));
                if (auto* cancel = progress->findChild<QPushButton*>())
                    cancel->click();
                ++cancels;
            }
        });
        canceller.start(0);
        const QString stopped = dir.filePath(tag + QStringLiteral("-stopped.pdf"));
        print(*doc, pdfChoice(stopped), {}, route);
        canceller.stop();
        EXPECT_EQ(cancels, 1);
        EXPECT_FALSE(QFile::exists(stopped)) << pdfPages(stopped) << " pages kept";
        EXPECT_EQ(dialogs->calls(ScriptedDialogs::Kind::GeneralError).size(), 1u);
    }
}

// The boxes, the font and the printer live in the process: printing with all
// of them chosen leaves the settings file as it was, and a new process with
// that file starts with none of them.
TEST_F(PrintNoteTest, TheOptionsLiveInTheProcessOnly)
{
    const QString settingsFile = platform::SettingsStore::userFilePath();
    if (secondProcess) {
        QDir().mkpath(QFileInfo(settingsFile).path());
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable(FirstProcessSettings), settingsFile));
        auto doc = note("Fresh.");
        bool shown = false;
        pinwell::testing::whenShown<PrintOptionsWindow>([&](PrintOptionsWindow* w) {
            shown = true;
            EXPECT_FALSE(w->hideTitle()->isChecked());
            EXPECT_FALSE(w->hideCreated()->isChecked());
            EXPECT_FALSE(w->hidePageNumber()->isChecked());
            EXPECT_EQ(w->printerButton()->text(), QStringLiteral("Choose Printer ..."));
            w->reject();
        });
        notes::PrintNote(*doc, nullptr);
        EXPECT_TRUE(shown);
        return;
    }

    auto doc = note("Kept in memory.");
    // A first print stores where the window stood, as every window does.
    print(*doc, dir.filePath(QStringLiteral("first.pdf")));
    const QByteArray before = fileBytes(settingsFile);
    ASSERT_FALSE(before.isEmpty());
    const QString pdf = dir.filePath(QStringLiteral("chosen.pdf"));
    print(*doc, pdf, [&](PrintOptionsWindow* w) {
        w->hideTitle()->setChecked(true);
        w->hideCreated()->setChecked(true);
        w->hidePageNumber()->setChecked(true);
        dialogs->answerFont(
            platform::Dialogs::FontChoice{QStringLiteral("DejaVu Serif"), 11, 0, 0});
        child<QPushButton>(w, "BUTTON3")->click();
    });
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(fileBytes(settingsFile), before);
    const notes::PrintSettings& held = notes::PrintSettings::instance();
    EXPECT_TRUE(held.hideTitle && held.hideCreated && held.hidePageNumber && held.printerChosen);

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(FirstProcessSettings), settingsFile);
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=PrintNoteTest.TheOptionsLiveInTheProcessOnly")});
    ASSERT_TRUE(second.waitForFinished(120000));
    const QString output = QString::fromUtf8(second.readAll());
    EXPECT_EQ(second.exitCode(), 0) << output;
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output;
}

// The text prints in the note font of the settings when it names a face,
// at 8 points when its size is 0 or less; with no face, in the report's
// font (Tahoma, or what fontconfig gives for it) at 8 points whatever the
// size.
TEST_F(PrintNoteTest, TheTextsFontIsTheNoteFontOrTheReports)
{
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setStyleHint(QFont::SansSerif);
    const QString reportFace = QFontInfo(tahoma).family();
    const struct
    {
        QString face; // "FontFace"
        int size;     // "FontSize"
        QString printedFace;
        int points;
    } cases[] = {
        {QString(), 0, reportFace, 8},
        {QString(), 14, reportFace, 8},
        {reportFace, 8, reportFace, 8},
        {reportFace, 14, reportFace, 14},
        {QStringLiteral("DejaVu Serif"), 0, QStringLiteral("DejaVu Serif"), 8},
        {QStringLiteral("DejaVu Serif"), -5, QStringLiteral("DejaVu Serif"), 8},
        {QStringLiteral("DejaVu Serif"), 8, QStringLiteral("DejaVu Serif"), 8},
        {QStringLiteral("DejaVu Serif"), 14, QStringLiteral("DejaVu Serif"), 14},
    };
    auto doc = note("Sizing text.", [](Sticky& s) { s.TITLEBAR = QStringLiteral("T"); });
    // The height of a word per point of its size, for each face printed.
    std::map<QString, std::vector<double>> heightPerPoint;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("\"%1\" %2").arg(c.face).arg(c.size).toStdString());
        FontSetting font;
        font.face = c.face;
        font.size = c.size;
        ASSERT_TRUE(font.write(platform::SettingsStore::user()));
        const QString pdf = dir.filePath(QStringLiteral("font%1.pdf").arg(++n));
        print(*doc, pdf);
        QString postScriptName = c.printedFace;
        postScriptName.remove(QLatin1Char(' '));
        EXPECT_TRUE(pdfFonts(pdf).contains(postScriptName)) << pdfFonts(pdf);
        const std::vector<Word> words = pdfWords(pdf);
        const Word* w = findWord(words, QStringLiteral("Sizing"));
        ASSERT_NE(w, nullptr);
        heightPerPoint[c.printedFace].push_back((w->y1 - w->y0) / c.points);
    }
    for (const auto& [face, heights] : heightPerPoint)
        for (double h : heights)
            EXPECT_NEAR(h / heights.front(), 1.0, 0.03) << face;
}

// Page numbers keep all their digits past 99.
TEST_F(PrintNoteTest, PageNumbersPastNinetyNinePrintWhole)
{
    // One line a page in a font of 400 points.
    QByteArray text;
    for (int i = 1; i <= 101; ++i)
        text += "x\r\n";
    text.chop(2);
    auto doc = note(text);
    const QString pdf = dir.filePath(QStringLiteral("hundred.pdf"));
    print(*doc, pdf, [&](PrintOptionsWindow* w) {
        dialogs->answerFont(
            platform::Dialogs::FontChoice{QStringLiteral("DejaVu Sans"), 400, 0, 0});
        child<QPushButton>(w, "BUTTON3")->click();
    });
    ASSERT_EQ(pdfPages(pdf), 101);
    EXPECT_EQ(footerPages(pdfText(pdf)), oneTo(101));
}

// A slip's line, however many lines its comment takes, prints whole on one
// page; the totals stay together; nothing runs past the body's bottom edge.
// The text before the sheet grows a line at a time until the sheet's end no
// longer fits its page: printed with one line less (the end against the
// bottom edge) and with that line (the end moved over).
TEST_F(PrintNoteTest, ASlipLineMovesWholeAndTheTotalsStayTogether)
{
    std::vector<Sticky3> slips(40);
    for (int i = 0; i < int(slips.size()); ++i) {
        Sticky3& s = slips[size_t(i)];
        s.LOGDATE = StdDate::fromYmd(2026, 1, 1) + i;
        s.SUBJECT = QStringLiteral("Slip%1 ").arg(i) +
                    QStringLiteral("word ").repeated(i % 3 * 14) + QStringLiteral("end%1").arg(i);
        s.HOURS.units = 100 + i; // 1.00 to 1.39
        s.RATE.units = 200000;   // 2.00000: amounts 2.00 to 2.78
    }
    const auto content = [&](int lines) {
        notes::NoteReport::Content c;
        c.title = QStringLiteral("Flow");
        QStringList text;
        for (int i = 1; i <= lines; ++i)
            text << QStringLiteral("Text line %1").arg(i);
        c.text = text.join(QLatin1Char('\n'));
        c.sheet = notes::timesheetOf(slips);
        c.stamp = QStringLiteral("Created:");
        return c;
    };
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    const auto pagesWith = [&](int lines) {
        notes::NoteReport report(content(lines));
        return report.layout(printer);
    };
    const int before = pagesWith(0);
    int edge = 1;
    while (edge < 200 && pagesWith(edge) == before)
        ++edge;
    ASSERT_LT(edge, 200);

    for (const int lines : {edge - 1, edge}) {
        SCOPED_TRACE(lines);
        const QString pdf = dir.filePath(QStringLiteral("flow%1.pdf").arg(lines));
        printer.setOutputFileName(pdf);
        notes::NoteReport report(content(lines));
        QString error;
        ASSERT_TRUE(report.print(printer, {}, &error)) << error;
        const std::vector<Word> words = pdfWords(pdf);
        const int pages = pdfPages(pdf);
        EXPECT_EQ(pages, before + (lines == edge ? 1 : 0));
        for (const Word& w : words)
            EXPECT_TRUE(w.y1 <= BodyBottom + 10 || w.y0 >= FooterY)
                << w.text << " on page " << w.page << " from " << w.y0 << " to " << w.y1;
        const Word* header = findWord(words, QStringLiteral("Time"));
        const Word* first = findWord(words, QStringLiteral("Slip0"));
        ASSERT_TRUE(header && first);
        EXPECT_EQ(header->page, first->page);
        int lastPage = 0;
        double lastY = 0;
        for (int i = 0; i < int(slips.size()); ++i) {
            SCOPED_TRACE(i);
            const Word* start = findWord(words, QStringLiteral("Slip%1").arg(i));
            const Word* end = findWord(words, QStringLiteral("end%1").arg(i));
            const Word* hours = findWord(words, store::plainDecimalText(100 + i, 2));
            const Word* amount = findWord(words, store::plainDecimalText(2 * (100 + i), 2));
            ASSERT_TRUE(start && end && hours && amount);
            EXPECT_EQ(end->page, start->page);
            EXPECT_EQ(hours->page, start->page);
            EXPECT_EQ(amount->page, start->page);
            EXPECT_NEAR(hours->y0, start->y0, 20);
            EXPECT_GE(end->y0, start->y0);
            lastPage = end->page;
            lastY = end->y1;
        }
        const Word* totalHours = findWord(words, QStringLiteral("47.80"));
        const Word* totalAmount = findWord(words, QStringLiteral("95.60"));
        ASSERT_TRUE(totalHours && totalAmount);
        EXPECT_EQ(totalHours->page, pages);
        EXPECT_EQ(totalAmount->page, pages);
        EXPECT_NEAR(totalHours->y0, totalAmount->y0, 20);
        EXPECT_TRUE(totalHours->page > lastPage || totalHours->y0 > lastY);
    }
}
