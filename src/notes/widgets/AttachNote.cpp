/*
 * Runs the window that ties a note record to another program's window, and keeps the control
 * window's attachment scan informed while that window is open. Each window pushes its id on a
 * shared list in the constructor and removes it in endCollecting, which both done and the
 * destructor call; publishOpenWindows copies the list's state into AttachScan. refresh fills
 * m_rows and the list in the same order, so a list row is an index into m_rows, and setAttachment
 * writes the choice into the record's FILENAME. AttachNote builds and runs the window, and keeps
 * the search text on the note window between runs.
 */
#include "notes/widgets/AttachNote.h"

#include "core/AttachScan.h"
#include "core/NoteFileName.h"
#include "core/ProgramState.h"
#include "core/Tables.h"
#include "notes/NoteDocument.h"
#include "notes/widgets/SearchValue.h"
#include "platform/WindowList.h"
#include "platform/store/Blanks.h"
#include "platform/widgets/DialogUnits.h"
#include "platform/widgets/PlainTip.h"
#include "platform/widgets/WindowPositionStore.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace pinwell::notes {

namespace {

const QString WindowName = QStringLiteral("AttachNote");
const char* const SearchProperty = "attachSearchText";

// The attach windows open now, latest last: the scan waits while there is
// one, and passes over the latest.
std::vector<quint64>& openWindows()
{
    // Shared by every attach window in the program. Only the constructor and endCollecting change
    // it, and each is followed by publishOpenWindows.
    static std::vector<quint64> open;
    return open;
}

void publishOpenWindows()
{
    AttachScan& scan = AttachScan::instance();
    // Example: with windows A and then B open, the scan waits and passes over B. When B ends it
    // passes over A, and when both have ended it collects again with nothing excluded.
    scan.collecting = !openWindows().empty();
    scan.excludedWindow = openWindows().empty() ? 0 : openWindows().back();
}

} // namespace

AttachNoteWindow::AttachNoteWindow(Sticky& record, platform::WindowList& windows,
                                   QString& searchText, QWidget* parent, AttachContext context)
    : QDialog(parent), m_record(record), m_windows(windows), m_searchText(searchText),
      m_context(std::move(context))
{
    setObjectName(WindowName);
    setWindowTitle(TranslateOr(204, "Attach to Window") + QStringLiteral(" - [") +
                   store::rightTrimmed(record.TITLEBAR) + QLatin1Char(']'));

    m_line = new QLabel(this);
    m_line->setObjectName(QStringLiteral("STRING1"));
    m_line->setTextFormat(Qt::PlainText);

    const platform::DialogUnits units(font());
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("LIST1"));
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({QStringLiteral("Window Title"), QStringLiteral("Program Name")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    QFont listFont = m_list->font();
    listFont.setPointSize(11);
    m_list->setFont(listFont);
    m_list->header()->setStretchLastSection(true);
    m_list->setColumnWidth(0, units.x(275));

    m_detach = new QPushButton(TranslateOr(208, "Detach"), this);
    m_detach->setObjectName(QStringLiteral("DETACH"));
    m_attach = new QPushButton(TranslateOr(207, "Attach"), this);
    m_attach->setObjectName(QStringLiteral("ATTACH"));
    m_refresh = new QPushButton(TranslateOr(77, "Refresh"), this);
    m_refresh->setObjectName(QStringLiteral("REFRESH"));
    m_search = new QPushButton(QStringLiteral("Attach by String Search Value"), this);
    m_search->setObjectName(QStringLiteral("BUTTON5"));
    m_close = new QPushButton(TranslateOr(78, "Close"), this);
    m_close->setObjectName(QStringLiteral("CLOSE"));
    for (QPushButton* b : {m_detach, m_attach, m_refresh, m_search, m_close})
        b->setAutoDefault(false);
    m_attach->setDefault(true);

    connect(m_detach, &QPushButton::clicked, this, &AttachNoteWindow::detach);
    connect(m_attach, &QPushButton::clicked, this, &AttachNoteWindow::attachSelected);
    connect(m_refresh, &QPushButton::clicked, this, &AttachNoteWindow::refresh);
    connect(m_search, &QPushButton::clicked, this, &AttachNoteWindow::attachBySearch);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_detach);
    buttons->addWidget(m_attach);
    buttons->addWidget(m_refresh);
    buttons->addWidget(m_search);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_line);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(units.size(404, 203));

    // The window itself is never listed nor taken for an attachment, and the
    // scan waits until the window ends.
    m_windowId = quint64(winId());
    openWindows().push_back(m_windowId);
    m_collecting = true;
    publishOpenWindows();

    showAttachment();
    refresh();
}

AttachNoteWindow::~AttachNoteWindow()
{
    endCollecting();
}

void AttachNoteWindow::endCollecting()
{
    // m_collecting makes this run only once: done calls it, and the destructor calls it again.
    if (!m_collecting)
        return;
    m_collecting = false;
    auto& open = openWindows();
    open.erase(std::remove(open.begin(), open.end(), m_windowId), open.end());
    publishOpenWindows();
}

void AttachNoteWindow::done(int result)
{
    endCollecting();
    // The rows and list entries are dropped as soon as the window ends, ahead of QDialog::done.
    m_rows.clear();
    m_list->clear();
    QDialog::done(result);
}

void AttachNoteWindow::setAttachment(const QString& attachment)
{
    // Only the attachment part of FILENAME is replaced, and storedGeometry keeps the part packed
    // with it. An empty attachment detaches.
    m_record.FILENAME = packFileName(storedGeometry(m_record.FILENAME), attachment);
    showAttachment();
}

void AttachNoteWindow::showAttachment()
{
    m_line->setText(attachmentLabel(attachmentText(m_record.FILENAME)));
}

void AttachNoteWindow::detach()
{
    setAttachment(QString());
}

void AttachNoteWindow::attachSelected()
{
    QTreeWidgetItem* item = m_list->currentItem();
    // A selected current row is needed; a current item that is not selected attaches nothing.
    if (!item || !item->isSelected())
        return;
    const int row = m_list->indexOfTopLevelItem(item);
    if (row < 0 || row >= int(m_rows.size()))
        return;
    setAttachment(m_rows[size_t(row)].title);
}

void AttachNoteWindow::refresh()
{
    // m_rows and the list are rebuilt together in the same order, which attachSelected relies on.
    // The first row is selected so that Attach works at once.
    m_rows = attachableWindows(m_windows.topLevelWindows(), m_windowId, m_context);
    m_list->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(m_rows.size()));
    for (const AttachableWindow& w : m_rows) {
        auto* item = new QTreeWidgetItem({w.title, w.program});
        item->setToolTip(0, platform::plainTip(w.title));
        item->setToolTip(1, platform::plainTip(w.program));
        items << item;
    }
    m_list->addTopLevelItems(items);
    if (!items.isEmpty()) {
        m_list->setCurrentItem(items.first());
        items.first()->setSelected(true);
    }
}

void AttachNoteWindow::attachBySearch()
{
    // A copy is edited, so a cancelled prompt or a text that no window matches leaves the stored
    // search text as it was.
    QString typed = m_searchText;
    if (!SearchValue(typed, this))
        return;
    const QString attachment = searchAttachment(typed);
    if (attachment.isEmpty())
        return;
    m_searchText = typed;
    setAttachment(attachment);
}

void AttachNote(NoteDocument& note, QWidget* parent, platform::WindowList* windows)
{
    std::unique_ptr<platform::WindowList> own;
    if (!windows) {
        // Without a given list, a desktop window list is made here and lives until the command
        // returns.
        own = platform::createWindowList();
        windows = own.get();
    }
    // The last search of this note window is where the next one starts.
    QString searchText = parent ? parent->property(SearchProperty).toString() : QString();
    if (!platform::runInItsPlace(new AttachNoteWindow(note.record(), *windows, searchText, parent)))
        return; // the parent went and took the window with it
    if (parent)
        parent->setProperty(SearchProperty, searchText);
}

} // namespace pinwell::notes
