/*
 * Lays a note's title, text and timesheet out on a paged device, then paints or prints it page by
 * page. layout() must run first. It measures every text line and every timesheet row with fonts
 * bound to the device and collects them as a flat list of items. It then deals those items onto
 * pages by height. paintPage() only replays one page's items at their stored positions and draws
 * the header and footer around them. print() checks the target, begins a painter on the printer,
 * lays out for that printer and paints the chosen page range, all in thousandths of an inch scaled
 * by the device's vertical logical resolution.
 */
#include "notes/widgets/NoteReport.h"

#include "core/FormatPictures.h"
#include "core/ProgramState.h"
#include "core/widgets/WidgetDialogs.h"
#include "platform/widgets/ColorValue.h"

#include <QDir>
#include <QFileInfo>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>
#include <cmath>

namespace pinwell::notes {

namespace {

// The bands, in thousandths of an inch from the paper's corner.
constexpr int BandX = 729;
constexpr int BandWidth = 7500;
constexpr int HeaderY = 385;
constexpr int BodyTop = 781;
// The body's lower edge lies 9646 thousandths below its top. Items are placed only between BodyTop
// and this edge.
constexpr int BodyBottom = 781 + 9646;
constexpr int FooterY = 10458;
// Offsets of the text inside the band. TextTop is added only on the first page, and TextWidth is
// the width every text line wraps at.
constexpr int TextX = 52, TextTop = 42, TextWidth = 7198;
constexpr int SheetHeaderHeight = 646;
constexpr int TotalsHeight = 313;
// The timesheet's comment column. Comments wrap at CommentWidth, and a row shows at most
// CommentMaxHeight of them; paintPage clips away the rest.
constexpr int CommentX = 948, CommentWidth = 3813, CommentMaxHeight = 1250;

// Builds a report font from a family name, a point size that may be fractional, and boldness.
QFont reportFont(const char* family, double points, bool bold = false)
{
    QFont f(QString::fromLatin1(family));
    f.setPointSizeF(points);
    f.setBold(bold);
    // A face the machine lacks is taken by its nearest through fontconfig.
    f.setStyleHint(QFont::SansSerif);
    return f;
}

} // namespace

struct NoteReport::Layout
{
    double scale = 1; // device pixels per thousandth of an inch
    QFont textFont, baseFont, titleFont, sheetTitleFont, totalsFont, footerFont;
    QColor textColor = Qt::black;
    // One layout per '\n'-separated paragraph of the text, indexed by Item::index for TextLine
    // items.
    std::vector<std::unique_ptr<QTextLayout>> paragraphs;
    // One layout per timesheet line, in the order of sheet.lines, indexed by Item::index for
    // SheetLine items.
    std::vector<std::unique_ptr<QTextLayout>> comments;
    qreal rowHeight = 0; // one line of the report font

    // Each item is one piece of the body that is never split. Pages break only between items.
    enum class Kind { TextLine, SheetHeader, SheetLine, Totals };
    struct Item
    {
        Kind kind;
        int index = 0; // paragraph or slip
        int line = 0;  // line of the paragraph
        qreal y = 0;   // on the page, device pixels
        qreal height = 0;
    };
    // The items of each page from top to bottom; page n is pages[n - 1].
    std::vector<std::vector<Item>> pages;

    // At 600 dpi the scale is 0.6, so px(1000), one inch, is 600 device pixels.
    qreal px(double thousandths) const { return thousandths * scale; }
    QRectF box(double x, double y, double w, double h) const
    {
        return {px(x), px(y), px(w), px(h)};
    }
};

NoteReport::NoteReport(Content content) : m_content(std::move(content)) {}
NoteReport::~NoteReport() = default;

int NoteReport::pageCount() const
{
    return m_layout ? int(m_layout->pages.size()) : 0;
}

// Each call replaces the previous layout, so the pages and their count always follow the device
// last laid out for.
int NoteReport::layout(QPagedPaintDevice& device)
{
    auto l = std::make_unique<Layout>();
    l->scale = device.logicalDpiY() / 1000.0;
    l->baseFont = reportFont("Tahoma", 8);
    l->titleFont = reportFont("Arial", 10, true);
    l->sheetTitleFont = reportFont("Arial", 11, true);
    l->totalsFont = reportFont("Arial", 9, true);
    l->footerFont = reportFont("Arial", 9);
    l->textFont = l->baseFont;
    const platform::Dialogs::FontChoice& chosen = m_content.font;
    // A chosen face replaces only the text font; the header, sheet and footer fonts stay as built
    // above. A chosen size of zero or less falls back to 8 points, and the chosen colour then
    // paints the text lines.
    if (!chosen.face.trimmed().isEmpty()) {
        l->textFont = WidgetDialogs::toQFont(chosen);
        if (chosen.size <= 0)
            l->textFont.setPointSizeF(8);
        l->textColor = platform::colorFromValue(chosen.color);
    }
    // Rebinding each font to the device gives it that device's metrics, so heights measured here
    // match what is painted there.
    for (QFont* f : {&l->baseFont, &l->titleFont, &l->sheetTitleFont, &l->totalsFont,
                     &l->footerFont, &l->textFont})
        *f = QFont(*f, &device);
    // One line of the base font, the least height a timesheet row takes and the height of its
    // number cells.
    l->rowHeight = QFontMetricsF(l->baseFont, &device).height();

    std::vector<Layout::Item> items;
    // The text, one item per line.
    const QStringList paragraphs = m_content.text.split(QLatin1Char('\n'));
    for (int p = 0; p < paragraphs.size(); ++p) {
        auto text = std::make_unique<QTextLayout>(paragraphs[p], l->textFont, &device);
        QTextOption option;
        // Breaks at word boundaries, or inside a word wider than the line, so no line is wider
        // than TextWidth.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        text->setTextOption(option);
        text->beginLayout();
        qreal y = 0;
        for (QTextLine line = text->createLine(); line.isValid(); line = text->createLine()) {
            line.setLineWidth(l->px(TextWidth));
            // Lines are stacked inside their paragraph; paintPage subtracts this y so that each
            // line is drawn at its own item's y.
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        text->endLayout();
        // Each wrapped line becomes an item of its own, so a paragraph can break across pages
        // between any two of its lines.
        for (int i = 0; i < text->lineCount(); ++i)
            items.push_back({Layout::Kind::TextLine, p, i, 0, text->lineAt(i).height()});
        l->paragraphs.push_back(std::move(text));
    }
    // The timesheet.
    const Timesheet& sheet = m_content.sheet;
    // With no slips, the timesheet's header and totals are left out as well.
    if (!sheet.lines.empty()) {
        items.push_back({Layout::Kind::SheetHeader, 0, 0, 0, l->px(SheetHeaderHeight)});
        for (size_t i = 0; i < sheet.lines.size(); ++i) {
            auto comment =
                std::make_unique<QTextLayout>(sheet.lines[i].comment, l->baseFont, &device);
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            comment->setTextOption(option);
            comment->beginLayout();
            qreal y = 0;
            for (QTextLine line = comment->createLine(); line.isValid();
                 line = comment->createLine()) {
                line.setLineWidth(l->px(CommentWidth));
                line.setPosition(QPointF(0, y));
                y += line.height();
            }
            comment->endLayout();
            // The comment's height is capped at CommentMaxHeight and raised to at least one row,
            // plus 10 thousandths above and below. At 600 dpi a comment laid out 900 pixels tall
            // gives 750 + 6 + 6 = 762.
            const qreal height =
                std::max(l->rowHeight, std::min(y, l->px(CommentMaxHeight))) + l->px(10) * 2;
            items.push_back({Layout::Kind::SheetLine, int(i), 0, 0, height});
            l->comments.push_back(std::move(comment));
        }
        items.push_back({Layout::Kind::Totals, 0, 0, 0, l->px(TotalsHeight)});
    }

    // Pages: an item that does not fit goes whole to the next; the sheet's
    // header goes with its first line.
    const qreal top = l->px(BodyTop);
    const qreal bottom = l->px(BodyBottom);
    // Only the first page starts TextTop below BodyTop; each later page starts at BodyTop itself.
    qreal y = top + l->px(TextTop);
    l->pages.emplace_back();
    for (size_t i = 0; i < items.size(); ++i) {
        Layout::Item item = items[i];
        qreal needed = item.height;
        // The header is measured together with the row after it, so it never ends a page alone.
        if (item.kind == Layout::Kind::SheetHeader && i + 1 < items.size())
            needed += items[i + 1].height;
        // An empty page takes whatever item comes, even one taller than the body, so each added
        // page holds at least one item. With no items at all, the single first page stays empty
        // and the page count is one.
        if (y + needed > bottom && !l->pages.back().empty()) {
            l->pages.emplace_back();
            y = top;
        }
        item.y = y;
        y += item.height;
        l->pages.back().push_back(item);
    }
    m_layout = std::move(l);
    return pageCount();
}

void NoteReport::paintPage(QPainter& painter, int page) const
{
    // A page out of range, or a report not yet laid out, paints nothing. The painter's state is
    // saved and restored around the whole page.
    if (!m_layout || page < 1 || page > pageCount())
        return;
    const Layout& l = *m_layout;
    painter.save();
    // Rule lines are ten thousandths thick, but never under one device pixel.
    const QPen line(Qt::black, std::max(1.0, l.px(10)));

    if (!m_content.hideTitle) {
        painter.setFont(l.titleFont);
        painter.setPen(Qt::black);
        // The title is kept to one line and elided at the right to the width of its box.
        const QRectF title = l.box(BandX + 73, HeaderY + 52, 7083, 229);
        painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetricsF(l.titleFont, painter.device())
                             .elidedText(m_content.title, Qt::ElideRight, title.width()));
        painter.setPen(line);
        painter.drawLine(QPointF(l.px(BandX + 94), l.px(HeaderY + 271)),
                         QPointF(l.px(BandX + 94 + 7146), l.px(HeaderY + 271)));
    }

    const Timesheet& sheet = m_content.sheet;
    // A cell of one slip row, at a column offset within the band. Its top is 10 thousandths below
    // the row, inside the row's padding, and its height is one base-font line.
    const auto numberBox = [&](qreal y, double x, double w) {
        return QRectF(l.px(BandX + x), y + l.px(10), l.px(w), l.rowHeight);
    };
    for (const Layout::Item& item : l.pages[size_t(page - 1)]) {
        switch (item.kind) {
        case Layout::Kind::TextLine: {
            painter.setPen(l.textColor);
            painter.setFont(l.textFont);
            const QTextLine text = l.paragraphs[size_t(item.index)]->lineAt(item.line);
            // Subtracting the line's y within its paragraph puts this line's top at the y the page
            // gave its item.
            text.draw(&painter, QPointF(l.px(BandX + TextX), item.y - text.y()));
            break;
        }
        case Layout::Kind::SheetHeader: {
            const QRectF bar(l.px(BandX + 52), item.y + l.px(167), l.px(7198), l.px(188));
            painter.fillRect(bar, Qt::black);
            painter.setPen(Qt::white);
            painter.setFont(l.sheetTitleFont);
            // The timesheet's title is drawn in white on a black bar, 40 thousandths in from the
            // bar's left edge.
            painter.drawText(bar.adjusted(l.px(40), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             TranslateOr(219, "Time Slips"));
            QFont heading = l.baseFont;
            heading.setBold(true);
            heading.setUnderline(true);
            painter.setFont(heading);
            painter.setPen(Qt::black);
            // Headings for the five columns. Each string goes to TranslateOr together with its
            // message number, and each column sets its own position, width and alignment.
            const struct
            {
                int message;
                const char* design;
                int x, w;
                Qt::Alignment align;
            } columns[] = {
                {115, "Date", 42, 885, Qt::AlignLeft},
                {220, "Comment", 948, 1333, Qt::AlignLeft},
                {221, "Hours", 4740, 917, Qt::AlignRight},
                {222, "Rate", 5833, 594, Qt::AlignRight},
                {228, "Total", 6542, 688, Qt::AlignRight},
            };
            for (const auto& c : columns)
                painter.drawText(
                    QRectF(l.px(BandX + c.x), item.y + l.px(469), l.px(c.w), l.px(188)),
                    c.align | Qt::AlignVCenter, TranslateOr(c.message, c.design));
            break;
        }
        case Layout::Kind::SheetLine: {
            const TimesheetLine& s = sheet.lines[size_t(item.index)];
            painter.setPen(Qt::black);
            painter.setFont(l.baseFont);
            painter.drawText(numberBox(item.y, 42, 885), Qt::AlignLeft | Qt::AlignVCenter,
                             pictures::format(QStringLiteral("d017b"), s.date));
            painter.save();
            // Comment lines beyond CommentMaxHeight are clipped here, matching the cap put on the
            // row's height in layout.
            painter.setClipRect(QRectF(l.px(BandX + CommentX), item.y + l.px(10),
                                       l.px(CommentWidth), l.px(CommentMaxHeight)));
            l.comments[size_t(item.index)]->draw(
                &painter, QPointF(l.px(BandX + CommentX), item.y + l.px(10)));
            painter.restore();
            // Hours and amount are shown with two decimals and the rate with five.
            painter.drawText(numberBox(item.y, 4740, 917), Qt::AlignRight | Qt::AlignVCenter,
                             store::plainDecimalText(s.hours, 2));
            painter.drawText(numberBox(item.y, 5698, 729), Qt::AlignRight | Qt::AlignVCenter,
                             store::plainDecimalText(s.rate, 5));
            painter.drawText(numberBox(item.y, 6438, 792), Qt::AlignRight | Qt::AlignVCenter,
                             store::plainDecimalText(s.amount, 2));
            break;
        }
        case Layout::Kind::Totals: {
            painter.setPen(line);
            // Three rules run 2400 thousandths across the totals' columns, at 21, 208 and 250
            // thousandths below the top of the item.
            for (int at : {21, 208, 250})
                painter.drawLine(QPointF(l.px(BandX + 4844), item.y + l.px(at)),
                                 QPointF(l.px(BandX + 4844 + 2400), item.y + l.px(at)));
            painter.setPen(Qt::black);
            painter.setFont(l.totalsFont);
            const qreal h = l.px(166);
            painter.drawText(QRectF(l.px(BandX + 4740), item.y + l.px(42), l.px(917), h),
                             Qt::AlignRight | Qt::AlignVCenter,
                             store::plainDecimalText(sheet.totalHours, 2));
            painter.drawText(QRectF(l.px(BandX + 6115), item.y + l.px(42), l.px(1115), h),
                             Qt::AlignRight | Qt::AlignVCenter,
                             store::plainDecimalText(sheet.totalAmount, 2));
            break;
        }
        }
    }

    // The footer is drawn on every page: a rule, then the creation stamp at the left and the page
    // number at the right, each unless its hide flag is set.
    painter.setPen(line);
    painter.drawLine(QPointF(l.px(BandX + 94), l.px(FooterY + 31)),
                     QPointF(l.px(BandX + 94 + 7146), l.px(FooterY + 31)));
    painter.setPen(Qt::black);
    painter.setFont(l.footerFont);
    if (!m_content.hideCreated)
        painter.drawText(l.box(BandX + 73, FooterY + 63, 5958, 188),
                         Qt::AlignLeft | Qt::AlignVCenter, m_content.stamp);
    if (!m_content.hidePageNumber)
        painter.drawText(l.box(BandX + 5719, FooterY + 73, 1531, 188),
                         Qt::AlignRight | Qt::AlignVCenter, pageNumberText(page));
    painter.restore();
}

bool NoteReport::print(QPrinter& printer, const std::function<bool(int page, int pages)>& progress,
                       QString* error)
{
    // Full-page mode puts the painter's origin at the paper's corner, which every measure in this
    // file is taken from.
    printer.setFullPage(true);
    printer.setDocName(QStringLiteral("Pinwell"));
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat;
    // Picks the reason to give: an unwritable PDF file, no printer set up, or a printer that would
    // not open. It always returns false.
    const auto refuse = [&] {
        if (error)
            *error = toFile ? QStringLiteral("The file %1 cannot be written.")
                                  .arg(QDir::toNativeSeparators(printer.outputFileName()))
                     : printer.printerName().isEmpty()
                         ? QStringLiteral("No printer is set up; choose one, or a PDF file.")
                         : QStringLiteral("The printer \"%1\" cannot be opened.")
                               .arg(printer.printerName());
        return false;
    };
    // Told before trying, as far as it can be known: a file's folder that
    // is missing or not ours to write, a printer that is not there.
    if (toFile) {
        const QFileInfo file(printer.outputFileName());
        const QFileInfo folder(file.absolutePath());
        // A PDF target is refused when its folder is missing or unwritable, or when the file
        // already exists and cannot be written.
        if (!folder.isDir() || !folder.isWritable() || (file.exists() && !file.isWritable()))
            return refuse();
    } else if (!printer.isValid()) {
        return refuse();
    }
    QPainter painter;
    if (!painter.begin(&printer))
        return refuse();
    // Laid out only after the painter has begun, on the printer itself, so that the layout uses
    // the printer's resolution.
    const int pages = layout(printer);
    int first = 1, last = pages;
    // The range is kept within the laid-out pages. For 3 pages and the range 2 to 0, first is 2
    // and last is min(3, max(2, 0)) = 2. A range that starts past the last page prints no page.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(1, printer.fromPage());
        last = std::min(pages, std::max(first, printer.toPage()));
    }
    for (int page = first; page <= last; ++page) {
        // A cancel aborts the job but still returns true, so the caller shows no error.
        if (progress && !progress(page, pages)) {
            printer.abort();
            painter.end();
            return true; // cancelled by the user: nothing to report
        }
        // Every page but the first of the range starts on a new sheet.
        if (page > first)
            printer.newPage();
        paintPage(painter, page);
    }
    painter.end();
    return true;
}

} // namespace pinwell::notes
