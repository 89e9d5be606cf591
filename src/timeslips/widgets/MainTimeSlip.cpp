/*
 * The dialog that lists one note's slips from Sticky3Table. The constructor opens the table once
 * and keeps the result in m_openRc; every later read and every button first checks it. refresh
 * walks the SUBJECTKEY order from the note's key, set by setToNote, for as long as sameNote holds,
 * collecting rows and totals. It then rebuilds the tree, applies the chosen sort again and
 * reselects the slip that was current, found by record number. Change and Delete first find the
 * selected slip in the table again through positionOnSelected, so that NewTimeSlip works on that
 * record. Every form is followed by refresh.
 */
#include "timeslips/widgets/MainTimeSlip.h"

#include "core/FormatPictures.h"
#include "core/ProgramState.h"
#include "platform/Dialogs.h"
#include "platform/store/Blanks.h"
#include "platform/widgets/DialogUnits.h"
#include "platform/widgets/Pictures.h"
#include "platform/widgets/WindowPositionStore.h"
#include "timeslips/widgets/NewTimeSlip.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace pinwell::timeslips {

namespace {

const QString WindowName = QStringLiteral("MainTimeSlip");
// Each column's sort value sits under UserRole, and column 0 also holds the record number under
// UserRole + 1.
constexpr int SortRole = Qt::UserRole;
enum Column { DateColumn, CommentColumn, HoursColumn, RateColumn };

// Sorts dates, units and rates as numbers and comments as text.
class SlipItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override
    {
        // An item not yet in a tree compares by column 0.
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column == CommentColumn) {
            // Comments compare without case. Equal comments fall through to SortRole, which is
            // unset in that column, so both read 0 and the record number decides.
            const int c = QString::compare(text(column), other.text(column), Qt::CaseInsensitive);
            if (c != 0)
                return c < 0;
        }
        // Date, hours and rate compare by the numbers refresh stored, not by their shown text.
        const qlonglong a = data(column, SortRole).toLongLong();
        const qlonglong b = other.data(column, SortRole).toLongLong();
        if (a != b)
            return a < b;
        // Ties in the order of the file.
        return data(0, Qt::UserRole + 1).toLongLong() <
               other.data(0, Qt::UserRole + 1).toLongLong();
    }
};

// The wait cursor for as long as it lives.
class WaitCursor
{
public:
    // Also restores the cursor when refresh returns early on a failed read.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

bool sameNote(const Sticky3& slip, const Sticky& note)
{
    // The same three key parts that setToNote copies: the name without case, the date and time
    // exactly. The walks stop at the first slip where this fails.
    return slip.ENTRYPER.compare(note.ENTRYPER, Qt::CaseInsensitive) == 0 &&
           slip.ENTRYDATE == note.ENTRYDATE && slip.ENTRYTIME == note.ENTRYTIME;
}

void setToNote(Sticky3Table& table, const Sticky& note)
{
    // The rest of the record is cleared, so the key holds only the note's parts when the walk
    // starts from it.
    table.clear();
    table.rec.ENTRYPER = note.ENTRYPER;
    table.rec.ENTRYDATE = note.ENTRYDATE;
    table.rec.ENTRYTIME = note.ENTRYTIME;
}

void reportOpenFailure(const Sticky3Table& table, int rc)
{
    // The store's error text in the message, and the list window's title as caption.
    platform::Dialogs::instance().generalError(
        QStringLiteral("The time slips could not be read.\r\rFile: ") + table.filePath(),
        store::storeErrorText(rc), Translate(219));
}

} // namespace

MainTimeSlipWindow::MainTimeSlipWindow(const Sticky& note, const QString& dataDirectory,
                                       QWidget* parent)
    : QDialog(parent), m_note(note), m_table(dataDirectory)
{
    setObjectName(WindowName);
    // The note's title without its trailing blanks.
    setWindowTitle(Translate(219) + QStringLiteral(" - [") + store::rightTrimmed(note.TITLEBAR) +
                   u']');

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("LIST"));
    m_list->setColumnCount(4);
    m_list->setHeaderLabels({Translate(115), Translate(220), Translate(221), Translate(222)});
    m_list->headerItem()->setTextAlignment(HoursColumn, Qt::AlignRight | Qt::AlignVCenter);
    m_list->headerItem()->setTextAlignment(RateColumn, Qt::AlignRight | Qt::AlignVCenter);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // In the file's order until a header is clicked.
    m_list->header()->setSectionsClickable(true);
    // No arrow until the first click on a header, since the first order shown is the file's.
    m_list->header()->setSortIndicatorShown(false);
    connect(m_list->header(), &QHeaderView::sectionClicked, this, &MainTimeSlipWindow::sortBy);

    m_totals = new QLabel(this);
    m_totals->setObjectName(QStringLiteral("TOTALS"));
    m_totals->setTextFormat(Qt::PlainText);

    m_insert = new QPushButton(Translate(225), this);
    m_insert->setObjectName(QStringLiteral("INSERT"));
    m_change = new QPushButton(Translate(226), this);
    m_change->setObjectName(QStringLiteral("CHANGE"));
    m_delete = new QPushButton(Translate(227), this);
    m_delete->setObjectName(QStringLiteral("DELETE"));
    m_close = new QPushButton(Translate(78), this);
    m_close->setObjectName(QStringLiteral("CLOSE"));
    // Only Change is the default button, so Enter runs Change even when focus sits on another
    // button.
    for (QPushButton* b : {m_insert, m_delete, m_close})
        b->setAutoDefault(false);
    m_change->setDefault(true);

    connect(m_insert, &QPushButton::clicked, this, &MainTimeSlipWindow::insertSlip);
    connect(m_change, &QPushButton::clicked, this, &MainTimeSlipWindow::changeSlip);
    connect(m_delete, &QPushButton::clicked, this, &MainTimeSlipWindow::deleteSlip);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // A double-click or Enter on a row also opens Change.
    connect(m_list, &QTreeWidget::itemActivated, this, &MainTimeSlipWindow::changeSlip);

    const platform::DialogUnits units(font());
    m_list->setColumnWidth(DateColumn, units.x(70));
    m_list->setColumnWidth(CommentColumn, units.x(170));
    m_list->setColumnWidth(HoursColumn, units.x(55));
    // The rate column takes whatever width is left.
    m_list->header()->setStretchLastSection(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_insert);
    buttons->addWidget(m_change);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_totals);
    layout->addLayout(buttons);
    resize(units.size(380, 200));

    // Opened once; after a failure the list stays empty and Insert, Change and Delete do nothing,
    // because each checks m_openRc.
    m_openRc = m_table.open();
    if (m_openRc != store::NoError)
        reportOpenFailure(m_table, m_openRc);
    // Zero totals first, since a failed refresh leaves the totals label as it was.
    m_totals->setText(totalLine(SlipTotals{}));
    refresh();
    m_list->setFocus();
}

bool MainTimeSlipWindow::refresh()
{
    const WaitCursor wait;
    const QTreeWidgetItem* current = m_list->currentItem();
    // The current slip's record number, to select it again after the list is rebuilt.
    const qlonglong selected =
        current ? current->data(0, Qt::UserRole + 1).toLongLong() : qlonglong(0);

    std::vector<Row> rows;
    SlipTotals totals;
    setToNote(m_table, m_note);
    store::StoreError rc =
        m_openRc != store::NoError ? store::StoreError(m_openRc) : m_table.set(Sticky3::SUBJECTKEY);
    while (rc == store::NoError) {
        rc = m_table.next();
        // The walk ends at the end of the table or at the first slip of another note; reaching the
        // end counts as success below.
        if (rc != store::NoError || !sameNote(m_table.rec, m_note))
            break;
        // The record number is taken while the table is on that record; positionOnSelected later
        // matches it.
        rows.push_back({m_table.rec, m_table.handle().currentRecordNumber()});
        totals.add(m_table.rec);
    }
    if (rc != store::NoError && rc != store::NoMoreRecords)
        return false; // the list and the totals stay as they were

    m_rows = std::move(rows);
    const Picture date = Picture::parse(QStringLiteral("D017B"));
    const QIcon running = platform::picture(QStringLiteral("~history.ico"));
    m_list->clear();
    QList<QTreeWidgetItem*> items;
    QTreeWidgetItem* reselect = nullptr;
    for (const Row& r : m_rows) {
        auto* item = new SlipItem;
        item->setText(DateColumn, date.format(r.slip.LOGDATE));
        item->setText(CommentColumn, r.slip.SUBJECT);
        item->setText(HoursColumn, hoursText(r.slip.HOURS.units).trimmed());
        item->setText(RateColumn, rateText(r.slip.RATE.units).trimmed());
        item->setTextAlignment(HoursColumn, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(RateColumn, Qt::AlignRight | Qt::AlignVCenter);
        // A date sorts with its time; the record number keeps ties in order.
        item->setData(DateColumn, SortRole,
                      qlonglong(r.slip.LOGDATE) * 10000000LL + qlonglong(r.slip.LOGTIME));
        item->setData(HoursColumn, SortRole, qlonglong(r.slip.HOURS.units));
        item->setData(RateColumn, SortRole, qlonglong(r.slip.RATE.units));
        item->setData(0, Qt::UserRole + 1, qlonglong(r.recordNumber));
        // A stored stopwatch start means the stopwatch is running; the slip form uses the same
        // test.
        if (r.slip.LASTDATE != 0)
            item->setIcon(DateColumn, running);
        if (r.recordNumber == selected)
            reselect = item;
        items << item;
    }
    m_list->addTopLevelItems(items);
    // Only after a header click; otherwise the rows stay in the file's order.
    if (m_sortColumn >= 0)
        m_list->sortItems(m_sortColumn, m_sortOrder);
    // If the slip that was current is gone, the first row is taken instead.
    if (!reselect && m_list->topLevelItemCount() > 0)
        reselect = m_list->topLevelItem(0);
    if (reselect) {
        m_list->setCurrentItem(reselect);
        // Selected as well as current, because positionOnSelected requires both.
        reselect->setSelected(true);
    }
    m_totals->setText(totalLine(totals));
    return true;
}

void MainTimeSlipWindow::sortBy(int column)
{
    // The first click on a column sorts ascending, a second click on it descending, a third
    // ascending again; a click on another column starts ascending.
    m_sortOrder = column == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                              : Qt::AscendingOrder;
    m_sortColumn = column;
    m_list->header()->setSortIndicatorShown(true);
    m_list->header()->setSortIndicator(column, m_sortOrder);
    m_list->sortItems(column, m_sortOrder);
}

bool MainTimeSlipWindow::positionOnSelected()
{
    const QTreeWidgetItem* item = m_list->currentItem();
    // False with no current row, a current row that is not selected, or a table that never opened.
    if (!item || !item->isSelected() || m_openRc != store::NoError)
        return false;
    const qint64 wanted = item->data(0, Qt::UserRole + 1).toLongLong();
    setToNote(m_table, m_note);
    if (m_table.set(Sticky3::SUBJECTKEY) != store::NoError)
        return false;
    // The note's slips are walked again until the record number matches. This leaves that slip in
    // the table's record for the form to change or delete.
    while (m_table.next() == store::NoError && sameNote(m_table.rec, m_note)) {
        if (m_table.handle().currentRecordNumber() == wanted)
            return true;
    }
    return false;
}

void MainTimeSlipWindow::runForm(int request)
{
    // While the form's loop runs this window may be destroyed along with its parent; refresh runs
    // only if it still exists.
    const QPointer<MainTimeSlipWindow> self(this);
    NewTimeSlip(Request(request), m_table, this);
    if (self)
        refresh();
}

void MainTimeSlipWindow::insertSlip()
{
    if (m_openRc != store::NoError)
        return;
    // The table's record becomes a new slip of this note, stamped now and carrying the saved
    // default rate.
    prepareNewSlip(m_table.rec, m_note);
    runForm(int(Request::Insert));
}

void MainTimeSlipWindow::changeSlip()
{
    if (positionOnSelected())
        runForm(int(Request::Change));
    else
        refresh(); // gone meanwhile: show what is there
}

void MainTimeSlipWindow::deleteSlip()
{
    if (positionOnSelected())
        runForm(int(Request::Delete));
    else
        refresh();
}

void MainTimeSlip(const Sticky& note, const QString& dataDirectory, QWidget* parent)
{
    QPointer<MainTimeSlipWindow> window = new MainTimeSlipWindow(note, dataDirectory, parent);
    // Modal only to the parent's window when there is one, otherwise to the whole program.
    window->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    platform::WindowPositionStore positions;
    // The saved position is applied before the window shows and saved again after it closes.
    positions.fetch(WindowName, window);
    window->exec();
    if (!window)
        return; // the parent went and took the window with it
    positions.update(WindowName, window);
    // Deleted now rather than when the parent goes.
    delete window;
}

void NewTimeSlipForNote(const Sticky& note, const QString& dataDirectory, QWidget* parent)
{
    // A table of its own, opened just for this form and closed again when the function returns.
    Sticky3Table table(dataDirectory);
    if (const store::StoreError rc = table.open(); rc != store::NoError) {
        reportOpenFailure(table, rc);
        return;
    }
    prepareNewSlip(table.rec, note);
    NewTimeSlip(Request::Insert, table, parent);
}

} // namespace pinwell::timeslips
