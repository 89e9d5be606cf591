/*
 * Builds the calendar dialog and keeps three dates in step: m_start, the date it opened with and
 * the one marked as chosen; m_cursor, the day that holds the keyboard focus; and m_result, what
 * chosenDate returns. The constructor lays out the pager buttons, a fixed grid of DayButtons and
 * Today/Cancel, then fill() writes the current CalendarSheet into the buttons. Paging changes
 * m_sheet first, then afterPaging moves the cursor and refills. Arrow keys reach the event filter
 * on each day, which calls moveCursorTo; that refills only when the cursor leaves the sheet.
 * Picking a day or Today sets m_result and accepts, and DatePicker runs the window and reads that
 * result.
 */
#include "core/widgets/DatePicker.h"

#include "platform/StdDate.h"
#include "platform/widgets/Pictures.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace pinwell {

namespace {

// Column heads in sheet order; index 0 is the leftmost column.
const char* const WeekdayNames[CalendarSheet::Columns] = {"Sun", "Mon", "Tue", "Wed",
                                                          "Thu", "Fri", "Sat"};

// Only trailing whitespace is dropped before the emptiness test, so a title of only spaces also
// gets the default, while leading spaces are kept.
QString windowTitleFor(const QString& title)
{
    QString t = title;
    while (!t.isEmpty() && t.back().isSpace())
        t.chop(1);
    return t.isEmpty() ? QStringLiteral("Select Date") : t;
}

// Used both for the button labels and for keeping the day of the month when paging.
int dayOfMonth(qint32 date)
{
    return StdDate::toQDate(date).day();
}

} // namespace

// A day on the sheet: a flat cell with the day's number. Today's day has a
// ring and a bold number, the date the window opened with is filled with the
// highlight colour, and the focused day has a dotted frame.
class DayButton : public QPushButton
{
public:
    // number is the 1-based place, giving the names BUTTON1 and up. Every day starts with
    // ClickFocus; markTabStop later gives StrongFocus to the cursor's day alone. WA_Hover makes
    // entering and leaving repaint the button, which the hover fill in paintEvent relies on.
    DayButton(int number, QWidget* parent) : QPushButton(parent)
    {
        setObjectName(QStringLiteral("BUTTON%1").arg(number));
        setAutoDefault(false);
        setFocusPolicy(Qt::ClickFocus);
        setAttribute(Qt::WA_Hover);
        // Empty places keep their room, so the sheet never changes shape.
        QSizePolicy policy = sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        setSizePolicy(policy);
    }

    // fill calls this for every place on each refill, so the early return keeps unchanged days
    // from repainting.
    void setMarks(bool today, bool chosen)
    {
        if (today == m_today && chosen == m_chosen)
            return;
        m_today = today;
        m_chosen = chosen;
        update();
    }
    bool isToday() const { return m_today; }
    bool isChosen() const { return m_chosen; }

protected:
    // Layers are drawn in order: the fill (solid highlight when chosen, else translucent highlight
    // at alpha 90 while pressed or 45 while hovered), the today ring, the focus dots, then the
    // number. On the chosen fill the ink switches to HighlightedText, and the ring uses that ink
    // so it stays visible.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPalette& pal = palette();
        // The inset leaves a gap between neighbouring cells, since the grid has no spacing.
        const QRectF cell = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);

        QColor fill(Qt::transparent);
        if (m_chosen) {
            fill = pal.color(QPalette::Highlight);
        } else if (isDown() || underMouse()) {
            fill = pal.color(QPalette::Highlight);
            fill.setAlpha(isDown() ? 90 : 45);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(cell, 3, 3);

        const QColor ink = pal.color(m_chosen ? QPalette::HighlightedText : QPalette::Text);
        p.setBrush(Qt::NoBrush);
        if (m_today) {
            p.setPen(QPen(m_chosen ? ink : pal.color(QPalette::Highlight), 2));
            p.drawRoundedRect(cell.adjusted(1, 1, -1, -1), 3, 3);
        }
        if (hasFocus()) {
            p.setPen(QPen(ink, 1, Qt::DotLine));
            p.drawRoundedRect(cell.adjusted(3, 3, -3, -3), 2, 2);
        }

        QFont f = font();
        f.setBold(m_today);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_today = false;
    bool m_chosen = false;
};

// m_start and m_result both begin at date, so a cancel leaves chosenDate equal to the opening
// date; m_cursor is set properly at the end, once the buttons exist.
DatePickerWindow::DatePickerWindow(qint32 date, const QString& title, QWidget* parent)
    : QDialog(parent), m_start(date), m_result(date), m_cursor(0),
      m_sheet(CalendarSheet::containing(date))
{
    setObjectName(QStringLiteral("DatePicker"));
    setWindowTitle(windowTitleFor(title));
    // A fixed sheet: a title and a close box, nothing to maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    const QFontMetrics metrics(font());
    // Each cell is as wide as the wider of a weekday head plus 10 px or two digits plus 18 px.
    // Heads get it as a minimum width and days as a fixed size, so the columns line up.
    const int cellWidth = std::max(metrics.horizontalAdvance(QStringLiteral("Wed")) + 10,
                                   metrics.horizontalAdvance(QStringLiteral("00")) + 18);
    const int cellHeight = metrics.height() + 10;

    // Paging and the month's name.
    QFont arrowFont = font();
    // pointSizeF is not positive for a pixel-sized font; the size is then kept and only the bold
    // applies.
    if (arrowFont.pointSizeF() > 0)
        arrowFont.setPointSizeF(arrowFont.pointSizeF() * 1.4);
    arrowFont.setBold(true);
    const int arrowSide = QFontMetrics(arrowFont).height() + 4;
    // Pagers take TabFocus only, so clicking one leaves the focus on the sheet and afterPaging
    // lets it follow the cursor's day.
    auto pager = [&](const char* name, const QString& arrow, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(arrow);
        b->setFont(arrowFont);
        b->setFixedSize(arrowSide, arrowSide);
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::TabFocus);
        return b;
    };
    m_prevYear = pager("PREVYEAR", QStringLiteral("«"), QStringLiteral("Previous Year"));
    m_prevMonth = pager("PREVMONTH", QStringLiteral("‹"), QStringLiteral("Previous month"));
    m_nextMonth = pager("NEXTMONTH", QStringLiteral("›"), QStringLiteral("Next month"));
    m_nextYear = pager("NEXTYEAR", QStringLiteral("»"), QStringLiteral("Next year"));
    connect(m_prevYear, &QToolButton::clicked, this, &DatePickerWindow::showPreviousYear);
    connect(m_prevMonth, &QToolButton::clicked, this, &DatePickerWindow::showPreviousMonth);
    connect(m_nextMonth, &QToolButton::clicked, this, &DatePickerWindow::showNextMonth);
    connect(m_nextYear, &QToolButton::clicked, this, &DatePickerWindow::showNextYear);

    m_header = new QLabel(QStringLiteral("Month, Year"), this);
    m_header->setObjectName(QStringLiteral("HEADER"));
    m_header->setTextFormat(Qt::PlainText);
    m_header->setAlignment(Qt::AlignCenter);
    QFont headerFont = m_header->font();
    headerFont.setBold(true);
    m_header->setFont(headerFont);
    // Wide enough for the longest month, so paging never resizes the window.
    const QFontMetrics headerMetrics(headerFont);
    // Each of the twelve headers of the year 2000 is measured in the bold font, plus an 8 px
    // margin.
    int headerWidth = 0;
    for (int month = 1; month <= 12; ++month)
        headerWidth = std::max(
            headerWidth, headerMetrics.horizontalAdvance(CalendarSheet(2000, month).header()));
    m_header->setMinimumWidth(headerWidth + 8);

    auto* top = new QHBoxLayout;
    top->addWidget(m_prevYear);
    top->addWidget(m_prevMonth);
    top->addWidget(m_header, 1);
    top->addWidget(m_nextMonth);
    top->addWidget(m_nextYear);

    // The sheet: weekday heads over six weeks of days, on the base colour.
    auto* sheet = new QFrame(this);
    sheet->setFrameShape(QFrame::StyledPanel);
    sheet->setFrameShadow(QFrame::Sunken);
    sheet->setBackgroundRole(QPalette::Base);
    sheet->setAutoFillBackground(true);
    auto* grid = new QGridLayout(sheet);
    grid->setSpacing(0);
    grid->setContentsMargins(4, 2, 4, 4);
    // Row 0 holds the heads, row 1 a rule spanning every column, and rows 2 onward the days.
    for (int column = 0; column < CalendarSheet::Columns; ++column) {
        auto* head = new QLabel(QString::fromLatin1(WeekdayNames[column]), sheet);
        head->setAlignment(Qt::AlignCenter);
        head->setMinimumWidth(cellWidth);
        grid->addWidget(head, 0, column);
    }
    auto* rule = new QFrame(sheet);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    grid->addWidget(rule, 1, 0, 1, CalendarSheet::Columns);
    // Place p goes to row 2 + p / Columns, column p % Columns; for example place 9 lands in row 3,
    // column 2 as BUTTON10. The event filter lets the window see each day's focus and keys before
    // the button does.
    for (int place = 0; place < CalendarSheet::Places; ++place) {
        auto* day = new DayButton(place + 1, sheet);
        day->setFixedSize(cellWidth, cellHeight);
        day->installEventFilter(this);
        connect(day, &QPushButton::clicked, this, [this, place] { pickDay(place + 1); });
        grid->addWidget(day, 2 + place / CalendarSheet::Columns, place % CalendarSheet::Columns);
        m_days[size_t(place)] = day;
    }

    m_today = new QPushButton(platform::picture(QStringLiteral("avail3.ico")),
                              QStringLiteral("&Today"), this);
    m_today->setObjectName(QStringLiteral("TODAY"));
    m_cancel = new QPushButton(platform::picture(QStringLiteral("cancel.ico")),
                               QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("CLOSE"));
    for (QPushButton* b : {m_today, m_cancel}) {
        b->setAutoDefault(false); // Enter is the focused day's, see keyPressEvent
        b->setFocusPolicy(Qt::StrongFocus);
    }
    connect(m_today, &QPushButton::clicked, this, &DatePickerWindow::pickToday);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_today);
    bottom->addStretch(1);
    bottom->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(sheet);
    layout->addLayout(bottom);
    // The window takes its layout's size and cannot be resized; with fixed cells and a fixed
    // header width, paging never changes that size.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The cursor starts on the date, or on today, or for a clock outside the
    // calendar on the first of the month it opened at.
    const qint32 today = StdDate::today();
    m_cursor = m_sheet.contains(date)    ? date
               : m_sheet.contains(today) ? today
                                         : m_sheet.firstDate();
    // fill runs first so the cursor's button has its text and is shown before it takes the focus.
    fill();
    focusCursor();
}

DatePickerWindow::~DatePickerWindow() = default;

// number counts from 1, matching the BUTTONn names; anything outside 1 to Places gives nullptr.
QPushButton* DatePickerWindow::dayButton(int number) const
{
    if (number < 1 || number > CalendarSheet::Places)
        return nullptr;
    return m_days[size_t(number - 1)];
}

bool DatePickerWindow::isMarkedToday(int number) const
{
    // The range test comes first, so an out-of-range number gives false without touching the
    // array.
    return number >= 1 && number <= CalendarSheet::Places && m_days[size_t(number - 1)]->isToday();
}

bool DatePickerWindow::isMarkedChosen(int number) const
{
    return number >= 1 && number <= CalendarSheet::Places && m_days[size_t(number - 1)]->isChosen();
}

// Places with no date are hidden but keep their room. The marks compare against today, read once
// per refill, and against m_start, so the chosen mark shows only on the sheet holding the opening
// date, even after paging.
void DatePickerWindow::fill()
{
    const qint32 today = StdDate::today();
    for (int place = 0; place < CalendarSheet::Places; ++place) {
        DayButton* day = m_days[size_t(place)];
        const qint32 date = m_sheet.dateAt(place);
        if (date == StdDate::None) {
            day->setText({});
            day->setToolTip({});
            day->setAccessibleName({});
            day->setMarks(false, false);
            day->hide();
            continue;
        }
        day->setText(QString::number(dayOfMonth(date)));
        const QString longDate = CalendarSheet::longDate(date);
        day->setToolTip(longDate);
        day->setAccessibleName(longDate); // a screen reader says the date, not "12"
        day->setMarks(date == today, date == m_start);
        day->setEnabled(true);
        day->show();
    }
    m_header->setText(m_sheet.header());
}

// Having no focus widget at all counts as being on the sheet, so the constructor, showEvent and
// paging move the focus to the cursor unless a pager, Today or Cancel holds it.
bool DatePickerWindow::focusOnSheet() const
{
    QWidget* focus = focusWidget();
    return !focus || std::find(m_days.begin(), m_days.end(), focus) != m_days.end();
}

// When the cursor is not on the sheet, placeOf gives a negative place and every day gets
// ClickFocus.
void DatePickerWindow::markTabStop()
{
    // Only the cursor's day is a tab stop, so Tab leaves the sheet in one step.
    const int cursorPlace = m_sheet.placeOf(m_cursor);
    for (int place = 0; place < CalendarSheet::Places; ++place)
        m_days[size_t(place)]->setFocusPolicy(place == cursorPlace ? Qt::StrongFocus
                                                                   : Qt::ClickFocus);
}

void DatePickerWindow::focusCursor()
{
    markTabStop();
    if (const int cursorPlace = m_sheet.placeOf(m_cursor); cursorPlace >= 0)
        m_days[size_t(cursorPlace)]->setFocus(Qt::OtherFocusReason);
}

// A None date changes nothing. The sheet is replaced and refilled only when the date leaves it, so
// moving within the month just moves the focus.
void DatePickerWindow::moveCursorTo(qint32 date)
{
    if (date == StdDate::None)
        return;
    m_cursor = date;
    if (!m_sheet.contains(date)) {
        m_sheet = CalendarSheet::containing(date);
        fill();
    }
    focusCursor();
}

// follow is read before fill, because fill hides empty places and a focused day that is hidden
// loses the focus. For example, with the cursor on 31 March, Next month moves it to 30 April.
void DatePickerWindow::afterPaging()
{
    // The caller has paged m_sheet; the cursor keeps its day of the month.
    const bool follow = focusOnSheet();
    m_cursor = m_sheet.dateOfDay(dayOfMonth(m_cursor));
    fill();
    if (follow)
        focusCursor();
    else
        markTabStop();
}

// A place without a date is ignored, so an empty cell never closes the window.
void DatePickerWindow::pickDay(int number)
{
    const qint32 date = m_sheet.dateAt(number - 1);
    if (date == StdDate::None)
        return;
    m_result = date;
    accept();
}

// The cursor moves only when today is in the calendar's range, but m_result becomes today either
// way.
void DatePickerWindow::pickToday()
{
    const qint32 today = StdDate::today();
    if (CalendarSheet::inRange(today))
        moveCursorTo(today);
    m_result = today;
    accept();
}

void DatePickerWindow::showPreviousYear()
{
    m_sheet.previousYear();
    afterPaging();
}

void DatePickerWindow::showNextYear()
{
    m_sheet.nextYear();
    afterPaging();
}

void DatePickerWindow::showPreviousMonth()
{
    m_sheet.previousMonth();
    afterPaging();
}

void DatePickerWindow::showNextMonth()
{
    m_sheet.nextMonth();
    afterPaging();
}

// Only the DayButtons are handled here; other watched objects go to QDialog. A FocusIn returns
// false so the button still takes the focus. Arrow keys move from m_cursor, while Enter picks this
// watched day; returning true keeps the key from the button.
bool DatePickerWindow::eventFilter(QObject* watched, QEvent* event)
{
    const auto it = std::find(m_days.begin(), m_days.end(), watched);
    if (it == m_days.end())
        return QDialog::eventFilter(watched, event);
    const int place = int(it - m_days.begin());

    if (event->type() == QEvent::FocusIn) {
        // A click gives a day the focus before it picks it: keep the cursor
        // there too.
        if (const qint32 date = m_sheet.dateAt(place); date != StdDate::None)
            m_cursor = date;
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;

    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Left:
        moveCursorTo(CalendarSheet::moveWithin(m_cursor, -1));
        return true;
    case Qt::Key_Right:
        moveCursorTo(CalendarSheet::moveWithin(m_cursor, 1));
        return true;
    case Qt::Key_Up:
        moveCursorTo(CalendarSheet::moveWithin(m_cursor, -7));
        return true;
    case Qt::Key_Down:
        moveCursorTo(CalendarSheet::moveWithin(m_cursor, 7));
        return true;
    case Qt::Key_Home:
        moveCursorTo(m_sheet.firstDate());
        return true;
    case Qt::Key_End:
        moveCursorTo(m_sheet.dateAt(m_sheet.lastPlace()));
        return true;
    case Qt::Key_Enter:
    case Qt::Key_Return:
        pickDay(place + 1);
        return true;
    default:
        return false; // Space clicks the button; the rest goes to the window
    }
}

// Gets the keys the day filter passes on and those from the other controls. Ctrl turns month
// paging into year paging.
void DatePickerWindow::keyPressEvent(QKeyEvent* event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_PageUp:
        ctrl ? showPreviousYear() : showPreviousMonth();
        return;
    case Qt::Key_PageDown:
        ctrl ? showNextYear() : showNextMonth();
        return;
    case Qt::Key_Enter:
    case Qt::Key_Return:
        // Enter presses the focused button (paging, Today, Cancel), as Space
        // does; with the focus nowhere else it picks the cursor's day.
        if (auto* button = qobject_cast<QAbstractButton*>(focusWidget()))
            button->click();
        else
            pickDay(m_sheet.placeOf(m_cursor) + 1);
        return;
    default:
        QDialog::keyPressEvent(event); // Escape cancels
    }
}

// Repeats the constructor's focus move once the window is visible, unless a control off the sheet
// already holds the focus.
void DatePickerWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (focusOnSheet())
        focusCursor();
}

// The QPointer becomes null if the window is deleted during exec, so it is checked before the
// result is read. With a parent the window is window-modal, without one application-modal.
// chosenDate is read before the delete.
qint32 DatePicker(qint32 date, const QString& title, QWidget* parent)
{
    QPointer<DatePickerWindow> window = new DatePickerWindow(date, title, parent);
    window->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    const int answer = window->exec();
    if (!window)
        return date; // the parent went and took the window with it
    const qint32 chosen = answer == QDialog::Accepted ? window->chosenDate() : date;
    delete window;
    return chosen;
}

} // namespace pinwell
