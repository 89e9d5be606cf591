/*
 * Shows one window that browses the current user's notes in five tabs: a subject tree (tab 0), an
 * age tree shared by tabs 1 and 2, and a flat sortable list with a preview box (tabs 3 and 4).
 * Each reload asks ManageLoader for a numbered load. Batches, end and failure signals carry that
 * number, and they are dropped once it is no longer m_load, so a newer reload supersedes an older
 * one. Subjects opened in the tree are filled by separate per-subject loads from
 * m_pendingSubjects, one at a time and only after the main load ends. The selection is kept in
 * m_reselect across reloads and restored as batches arrive.
 */
#include "manage/widgets/ManageNotes.h"

#include "core/ProgramState.h"
#include "core/Settings.h"
#include "manage/FindHistory.h"
#include "manage/ManageRecords.h"
#include "manage/ManageText.h"
#include "manage/NotePreview.h"
#include "manage/widgets/GroupHeader.h"
#include "manage/widgets/ManageListModel.h"
#include "manage/widgets/ManageTreeModel.h"
#include "notes/NoteEvents.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/WindowRegistry.h"
#include "platform/settings/SettingsStore.h"
#include "platform/store/Blanks.h"
#include "platform/store/StoreError.h"
#include "platform/widgets/Pictures.h"
#include "platform/widgets/WindowPositionStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <malloc.h>

namespace pinwell::manage {

namespace {
// This is the object name and the key under which the window position is fetched and stored.
constexpr const char* WindowName = "ManageNotes";
constexpr int SearchLength = 32;
// Typing reloads the view once the keys pause this long.
constexpr int SearchPauseMs = 250;
// Light red (colour value 8421631) when the search found nothing.
const QColor NothingFound(255, 128, 128);

// Both trees are single-selection and read-only, and each opens its own context menu. Double-click
// does not toggle expansion because activated() decides what a double-click does.
QTreeView* makeTree(QWidget* parent)
{
    auto* tree = new QTreeView(parent);
    tree->setHeaderHidden(true);
    tree->setUniformRowHeights(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    tree->setExpandsOnDoubleClick(false);
    tree->setIconSize(QSize(16, 16));
    return tree;
}

} // namespace

// The window id is put in ProgramState so start() finds this window. The loader's signals are
// connected before the first reload so no batch of that load is missed.
ManageNotes::ManageNotes(ManageServices services, platform::SettingsStore& settings,
                         QWidget* parent)
    : QWidget(parent, Qt::Window), m_services(std::move(services)), m_settings(settings),
      m_dataDirectory(ProgramState::instance().DataDirectory), m_loader(m_dataDirectory)
{
    // The window deletes itself on close, which runs the destructor that cancels loading and
    // unregisters it.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QString::fromLatin1(WindowName));
    m_windowId = platform::WindowRegistry::instance().add(this);
    ProgramState::instance().ManageNotesThread = m_windowId;
    setWindowTitle(QStringLiteral("Pinwell - ") + Translate(72));
    setWindowIcon(platform::picture(QStringLiteral("jotbox2.ico")));

    connect(&m_loader, &ManageLoader::subjectsLoaded, this, &ManageNotes::subjectsLoaded);
    connect(&m_loader, &ManageLoader::notesLoaded, this, &ManageNotes::notesLoaded);
    connect(&m_loader, &ManageLoader::finished, this, &ManageNotes::loadFinished);
    connect(&m_loader, &ManageLoader::failed, this, &ManageNotes::loadFailed);

    buildControls();
    setCaptions();

    resize(660, 480);
    platform::WindowPositionStore(m_settings).fetch(QString::fromLatin1(WindowName), this);

    m_hideDetails->setChecked(settings::readFlag(m_settings, Setting::ManageHideDetails));
    for (const QString& entry : readFindHistory(m_settings))
        m_search->addItem(entry);
    // The history fills the drop-down, but the box starts empty, so the first load is unfiltered.
    m_search->setCurrentIndex(-1);
    m_search->setEditText(QString());

    // A stored tab outside the five tabs falls back to 0 or 4.
    const int tab = std::clamp(settings::readInt(m_settings, Setting::ManageNotes), 0, 4);
    {
        // Signals are blocked so setting the tab does not run tabChanged, which would reload
        // before the reload below.
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(tab);
    }
    showTab(tab);
    reload(false);
    updateTitle();
}

// Cancelling first means no further batch reaches a destroyed window. ProgramState's id is cleared
// only while it still names this window.
ManageNotes::~ManageNotes()
{
    m_loader.cancel();
    platform::WindowRegistry::instance().remove(m_windowId);
    ProgramState& state = ProgramState::instance();
    if (state.ManageNotesThread == m_windowId)
        state.ManageNotesThread = 0;
}

// Keeps a single window. If the recorded id is still registered, that window is sent GainFocus,
// which raises and refreshes it. An id whose window is gone falls through, and a new window
// replaces it.
void ManageNotes::start(ManageServices services)
{
    ProgramState& state = ProgramState::instance();
    auto& registry = platform::WindowRegistry::instance();
    if (state.ManageNotesThread && registry.find(state.ManageNotesThread)) {
        registry.post(state.ManageNotesThread, platform::Event::GainFocus);
        return;
    }
    // The new window has no parent and is freed by WA_DeleteOnClose.
    auto* window = new ManageNotes(std::move(services), platform::SettingsStore::user());
    window->show();
    window->raise();
    window->activateWindow();
}

View ManageNotes::view() const
{
    // The tab index maps to View; the clamp turns -1 (no current tab) into 0.
    return View(std::clamp(m_tabs->currentIndex(), 0, 4));
}

// Builds the search row, the tab bar, a stacked widget with the three views and the button row,
// then wires them. The list page puts the list over a preview box and a lock picture that take
// turns in layOutList.
void ManageNotes::buildControls()
{
    auto* outer = new QVBoxLayout(this);

    auto* searchRow = new QHBoxLayout;
    m_searchLabel = new QLabel(this);
    m_search = new QComboBox(this);
    m_search->setEditable(true);
    // The combo never adds typed text itself; searchAccepted rebuilds its items from the stored
    // history.
    m_search->setInsertPolicy(QComboBox::NoInsert);
    m_search->setMaxCount(15);
    m_search->lineEdit()->setMaxLength(SearchLength);
    m_search->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_search->setMinimumContentsLength(24);
    m_search->setAutoFillBackground(true);
    m_searchLabel->setBuddy(m_search);
    m_clear = new QToolButton(this);
    m_clear->setIcon(platform::picture(QStringLiteral("void.ico")));
    m_clear->setAutoRaise(true);
    searchRow->addWidget(m_searchLabel);
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_clear);
    outer->addLayout(searchRow);

    m_tabs = new QTabBar(this);
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    // The five tabs start with empty texts, which setCaptions fills in.
    for (int i = 0; i < 5; ++i)
        m_tabs->addTab(QString());
    outer->addWidget(m_tabs);

    m_views = new QStackedWidget(this);
    m_subjectTree = makeTree(m_views);
    m_ageTree = makeTree(m_views);
    // The models are children of the window, and each view keeps its own model for the window's
    // life.
    m_subjectModel = new ManageTreeModel(this);
    m_ageModel = new ManageTreeModel(this);
    m_subjectTree->setModel(m_subjectModel);
    m_ageTree->setModel(m_ageModel);

    m_listPage = new QWidget(m_views);
    auto* listLayout = new QVBoxLayout(m_listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    m_list = new QTreeView(m_listPage);
    m_listModel = new ManageListModel(this);
    m_list->setModel(m_listModel);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setIconSize(QSize(16, 16));
    m_list->header()->setSectionsClickable(true);
    m_list->header()->setSortIndicatorShown(true);
    m_list->header()->setStretchLastSection(true);
    // The date columns fit the user's date and time pictures; the texts get
    // what their fields hold at most, within reason.
    const QFontMetrics metrics = m_list->fontMetrics();
    NoteRow sample;
    sample.entryDate = sample.warnDate = 82530; // a date with two-digit day and month
    sample.entryTime = 8'640'000;               // 23:59:59
    // The two date columns get their measured sample text plus three average characters.
    const int pad = 3 * metrics.averageCharWidth();
    // Column 0 fits the 16-pixel icon; the text columns scale with the average character width,
    // e.g. 16 characters for the subject.
    const int widths[ManageListModel::Columns] = {
        28,
        metrics.averageCharWidth() * 16,
        metrics.averageCharWidth() * 22,
        metrics.horizontalAdvance(listEntryText(sample)) + pad,
        metrics.horizontalAdvance(listAlarmText(sample)) + pad,
        metrics.averageCharWidth() * 30,
    };
    for (int c = 0; c < ManageListModel::Columns; ++c)
        m_list->setColumnWidth(c, widths[c]);
    m_preview = new QPlainTextEdit(m_listPage);
    m_preview->setReadOnly(true);
    // The preview and the lock picture share a fixed 90-pixel height, so swapping them does not
    // resize the list.
    m_preview->setFixedHeight(90);
    m_preview->setTabChangesFocus(true);
    m_lockImage = new QLabel(m_listPage);
    m_lockImage->setPixmap(platform::picture(QStringLiteral("v12keyl.ico")).pixmap(48, 48));
    m_lockImage->setAlignment(Qt::AlignCenter);
    m_lockImage->setFixedHeight(90);
    // The lock picture stays hidden until layOutList finds a locked note selected.
    m_lockImage->hide();
    listLayout->addWidget(m_list, 1);
    listLayout->addWidget(m_preview);
    listLayout->addWidget(m_lockImage);

    m_views->addWidget(m_subjectTree);
    m_views->addWidget(m_ageTree);
    m_views->addWidget(m_listPage);
    outer->addWidget(m_views, 1);

    auto* buttons = new QHBoxLayout;
    m_hideDetails = new QCheckBox(this);
    m_expand = new QToolButton(this);
    m_expand->setIcon(platform::picture(QStringLiteral("dwdn.ico")));
    m_contract = new QToolButton(this);
    m_contract->setIcon(platform::picture(QStringLiteral("dwup.ico")));
    m_new = new QPushButton(platform::picture(QStringLiteral("jotbox2.ico")), QString(), this);
    m_delete = new QPushButton(platform::picture(QStringLiteral("cancel.ico")), QString(), this);
    m_refresh = new QPushButton(platform::picture(QStringLiteral("refresh.ico")), QString(), this);
    // These push buttons never become default buttons on focus.
    for (QPushButton* b : {m_new, m_delete, m_refresh})
        b->setAutoDefault(false);
    buttons->addWidget(m_hideDetails);
    buttons->addStretch(1);
    buttons->addWidget(m_expand);
    buttons->addWidget(m_contract);
    buttons->addSpacing(12);
    buttons->addWidget(m_new);
    buttons->addWidget(m_delete);
    buttons->addWidget(m_refresh);
    outer->addLayout(buttons);

    // Each keystroke restarts this one-shot timer, so the reload comes once typing pauses for 250
    // ms.
    m_searchPause = new QTimer(this);
    m_searchPause->setSingleShot(true);
    m_searchPause->setInterval(SearchPauseMs);

    connect(m_tabs, &QTabBar::currentChanged, this, &ManageNotes::tabChanged);
    connect(m_search, &QComboBox::editTextChanged, this, &ManageNotes::searchEdited);
    connect(m_search, &QComboBox::activated, this, &ManageNotes::searchChosen);
    connect(m_search->lineEdit(), &QLineEdit::returnPressed, this, &ManageNotes::searchAccepted);
    connect(m_searchPause, &QTimer::timeout, this, [this] {
        // The timer reloads only when the trimmed text differs from the search of the shown load,
        // so trailing spaces alone never reload.
        if (store::rightTrimmed(m_search->currentText()) != m_loadedSearch)
            searchChosen();
    });
    connect(m_clear, &QToolButton::clicked, this, &ManageNotes::clearSearch);
    // Toggling details redoes the tab and reloads it, since the loads decide from this box whether
    // to carry previews.
    connect(m_hideDetails, &QCheckBox::toggled, this, [this] {
        showTab(m_tabs->currentIndex());
        refresh();
    });
    connect(m_expand, &QToolButton::clicked, this, &ManageNotes::expandAll);
    connect(m_contract, &QToolButton::clicked, this, &ManageNotes::contractAll);
    connect(m_new, &QPushButton::clicked, this, &ManageNotes::newClicked);
    connect(m_delete, &QPushButton::clicked, this, &ManageNotes::deleteClicked);
    connect(m_refresh, &QPushButton::clicked, this, &ManageNotes::refresh);

    for (QTreeView* tree : {m_subjectTree, m_ageTree}) {
        connect(tree, &QTreeView::expanded, this, &ManageNotes::treeExpanded);
        connect(tree, &QTreeView::collapsed, this, &ManageNotes::treeCollapsed);
        connect(tree, &QTreeView::activated, this, &ManageNotes::activated);
        connect(tree, &QWidget::customContextMenuRequested, this, &ManageNotes::contextMenu);
        // Ctrl+Right and Ctrl+Left open and close the current branch, but only while that tree has
        // focus.
        auto* open = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Right), tree);
        open->setContext(Qt::WidgetShortcut);
        connect(open, &QShortcut::activated, this, [this] { expandCurrent(true); });
        auto* close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Left), tree);
        close->setContext(Qt::WidgetShortcut);
        connect(close, &QShortcut::activated, this, [this] { expandCurrent(false); });
    }
    connect(m_list, &QTreeView::activated, this, &ManageNotes::activated);
    connect(m_list, &QWidget::customContextMenuRequested, this, &ManageNotes::contextMenu);
    connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int section) {
        // Header section n sorts by model column n + 1; the indicator always shows ascending.
        m_listModel->sortBy(section + 1);
        m_list->header()->setSortIndicator(section, Qt::AscendingOrder);
    });
    // The preview follows the current row of the list.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ManageNotes::updatePreview);

    for (QAbstractItemView* v :
         std::initializer_list<QAbstractItemView*>{m_subjectTree, m_ageTree, m_list}) {
        // The Delete key works in each view only while it has focus.
        auto* remove = new QShortcut(QKeySequence::Delete, v);
        remove->setContext(Qt::WidgetShortcut);
        connect(remove, &QShortcut::activated, this, &ManageNotes::deleteClicked);
    }
    auto* find = new QShortcut(QKeySequence::Find, this);
    // Find moves to the search box and selects its text so typing replaces it.
    connect(find, &QShortcut::activated, this, [this] {
        m_search->setFocus();
        m_search->lineEdit()->selectAll();
    });
    auto* reloadKey = new QShortcut(QKeySequence::Refresh, this);
    connect(reloadKey, &QShortcut::activated, this, &ManageNotes::refresh);
    auto* closeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape closes the window; closeEvent then saves its state.
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);
}

void ManageNotes::setCaptions()
{
    // Tab captions and button texts come from Translate; the three tool tips are fixed English.
    const int tabTexts[5] = {195, 196, 202, 209, 188};
    for (int i = 0; i < 5; ++i)
        m_tabs->setTabText(i, Translate(tabTexts[i]));
    m_hideDetails->setText(Translate(75));
    m_new->setText(Translate(76));
    m_delete->setText(Translate(23));
    m_refresh->setText(Translate(77));
    m_searchLabel->setText(Translate(73) + QLatin1Char(':'));
    m_expand->setToolTip(QStringLiteral("Expand All"));
    m_contract->setToolTip(QStringLiteral("Collapse All"));
    m_clear->setToolTip(QStringLiteral("Clear Search"));
}

void ManageNotes::updateTitle()
{
    // The title shows the current tab's caption in brackets.
    setWindowTitle(Translate(72) + QStringLiteral(" - [") +
                   m_tabs->tabText(m_tabs->currentIndex()) + QLatin1Char(']'));
}

void ManageNotes::showTab(int tab)
{
    // Expand and Collapse only apply to trees, so they hide on tabs 3 and 4. The list page is laid
    // out each time it shows, because the preview or the lock picture depends on the current row.
    const bool listTab = tab >= 3;
    m_expand->setVisible(!listTab);
    m_contract->setVisible(!listTab);
    if (tab == 0) {
        m_views->setCurrentWidget(m_subjectTree);
        m_subjectTree->setFocus();
    } else if (!listTab) {
        m_views->setCurrentWidget(m_ageTree);
        m_ageTree->setFocus();
    } else {
        m_views->setCurrentWidget(m_listPage);
        layOutList();
        m_list->setFocus();
    }
}

void ManageNotes::layOutList()
{
    // With details on, a locked selected note shows the lock picture instead of the preview; with
    // no note selected the empty preview shows. With details off, neither shows.
    const bool details = !m_hideDetails->isChecked();
    const NoteRow* row = details ? selectedNote() : nullptr;
    m_preview->setVisible(details && !(row && row->locked));
    m_lockImage->setVisible(details && row && row->locked);
}

void ManageNotes::tabChanged(int tab)
{
    showTab(tab);
    refresh();
    updateTitle();
}

void ManageNotes::refresh()
{
    reload(false);
}

// Zeroing m_load and m_subjectLoad first means batches of any load still in flight no longer match
// and are dropped. The queue of pending subjects is emptied for the same reason.
void ManageNotes::reload(bool expandAll)
{
    m_searchPause->stop();
    m_load = 0;
    m_subjectLoad = 0;
    m_pendingSubjects.clear();
    // The current selection is recorded only if no target is waiting, so a target set by
    // subjectForm or an unfinished reload survives this reset.
    if (m_reselect.pick == Pick::None)
        m_reselect = selected();

    LoadRequest request;
    request.view = view();
    request.entryPer = ProgramState::instance().EntryPer;
    request.search = store::rightTrimmed(m_search->currentText());
    request.expandAll = expandAll;
    // The lists show no previews: their preview box reads the selected note.
    request.previews =
        !m_hideDetails->isChecked() && request.view != View::All && request.view != View::Unfiled;
    // The search is recorded before the load so the pause timer and searchAccepted compare against
    // what is shown.
    m_loadedSearch = request.search;

    switch (request.view) {
    case View::Subjects:
        // Expand-all forgets the remembered subjects; subjectsLoaded adds back each subject
        // returned with its notes.
        if (expandAll)
            m_expanded.clear();
        // The loader gets the open subjects; those returned with notesLoaded set are expanded in
        // subjectsLoaded.
        request.expanded = m_expanded;
        // The tree is reset to its root alone, open and current, so the selection has a place
        // while batches arrive.
        m_subjectModel->reset(Translate(79));
        m_subjectTree->expand(m_subjectModel->rootIndex());
        m_subjectTree->setCurrentIndex(m_subjectModel->rootIndex());
        break;
    case View::ByCreated:
    case View::ByChanged:
        if (expandAll)
            m_groupOpen.fill(true);
        m_ageModel->reset(Translate(79));
        m_ageTree->expand(m_ageModel->rootIndex());
        m_ageTree->setCurrentIndex(m_ageModel->rootIndex());
        break;
    case View::All:
    case View::Unfiled:
        m_listModel->clear();
        // The list is emptied, and the header indicator shows the kept sort column, one section
        // lower.
        m_list->header()->setSortIndicator(m_listModel->sortColumn() - 1, Qt::AscendingOrder);
        break;
    }
    // The loader's signals are matched against this number from now on.
    m_load = m_loader.load(request);
}

void ManageNotes::subjectsLoaded(quint64 load, const std::vector<SubjectRow>& batch)
{
    // Batches of an older load, or for another tab, are dropped.
    if (load != m_load || view() != View::Subjects)
        return;
    m_subjectModel->addSubjects(batch, m_hideDetails->isChecked());
    // m_applying keeps treeExpanded from acting on these expands made by the code.
    m_applying = true;
    for (const SubjectRow& s : batch) {
        if (!s.notesLoaded)
            continue;
        // An expand-all load remembers every subject as open.
        m_expanded.insert(s.recno);
        m_subjectTree->expand(m_subjectModel->indexOf(ManageTreeModel::Kind::Subject, s.recno));
    }
    m_applying = false;
    // The target may have just arrived, so reselection is tried after every batch.
    reselect();
}

void ManageNotes::notesLoaded(quint64 load, const std::vector<NoteRow>& batch)
{
    const bool hide = m_hideDetails->isChecked();
    // A per-subject load is checked first; load 0 never matches, since m_subjectLoad is 0 when
    // none runs. The subject is found again by record number because the tree may have changed
    // meanwhile.
    if (load != 0 && load == m_subjectLoad) {
        const QModelIndex subject =
            m_subjectModel->indexOf(ManageTreeModel::Kind::Subject, m_subjectLoading);
        if (subject.isValid())
            m_subjectModel->addSubjectNotes(subject, batch, hide);
        reselect();
        return;
    }
    if (load != m_load)
        return;
    switch (view()) {
    case View::ByCreated:
    case View::ByChanged: {
        std::vector<QModelIndex> groups;
        m_ageModel->addAgedNotes(batch, view(), platform::Clock::today(), hide, &groups);
        m_applying = true;
        for (const QModelIndex& g : groups) {
            // Group references 1..10 index m_groupOpen; each group created by this batch opens
            // again if the user had it open.
            const auto group = m_ageModel->node(g)->reference;
            if (group >= 1 && group <= 10 && m_groupOpen[size_t(group)])
                m_ageTree->expand(g);
        }
        m_applying = false;
        break;
    }
    case View::All:
    case View::Unfiled:
        m_listModel->addRows(batch);
        break;
    case View::Subjects:
        // The subject tree gets its notes through subjectsLoaded and the per-subject loads.
        break;
    }
    reselect();
}

void ManageNotes::loadFinished(quint64 load, int matches)
{
    // The end of a subject load hands that subject an empty batch, then frees the slot for the
    // next queued subject.
    if (load != 0 && load == m_subjectLoad) {
        const QModelIndex subject =
            m_subjectModel->indexOf(ManageTreeModel::Kind::Subject, m_subjectLoading);
        if (subject.isValid())
            m_subjectModel->addSubjectNotes(subject, {}, m_hideDetails->isChecked());
        m_subjectLoad = 0;
        startNextSubjectLoad();
        return;
    }
    if (load != m_load)
        return;
    m_load = 0;
    // The search box turns light red only when a non-empty search matched nothing.
    colourSearch(m_loadedSearch.isEmpty() || matches > 0);
    if (view() == View::All || view() == View::Unfiled) {
        // The list is sorted once at the end, not per batch, since rows arrive in stored order.
        m_listModel->sortBy(m_listModel->sortColumn());
        // The first row becomes current when nothing else is, so the preview has a note.
        if (!m_list->currentIndex().isValid() && m_listModel->rowCount() > 0)
            m_list->setCurrentIndex(m_listModel->index(0, 0));
        updatePreview();
    }
    reselect();
    // The target is dropped even if it was never found, so the next reload records the selection
    // afresh.
    m_reselect = {};
    // Queued subjects start only now, because startNextSubjectLoad waits while m_load is set.
    startNextSubjectLoad();
    // The batches were made on the worker and copied here: give back what the
    // worker's allocations left free, or a large load stays in the
    // program's memory after the rows are gone.
    malloc_trim(0);
    emit loaded();
}

void ManageNotes::loadFailed(quint64 load, int storeError)
{
    // Only a failure of the running main or subject load counts; it shows the store error and
    // closes the window.
    if (load != m_load && load != m_subjectLoad)
        return;
    m_load = 0;
    m_subjectLoad = 0;
    platform::Dialogs::instance().generalError(
        store::storeErrorText(storeError),
        QStringLiteral("Error code: ") + QString::number(storeError), Translate(72));
    close();
}

void ManageNotes::startNextSubjectLoad()
{
    // At most one subject load runs, and none while the main load runs. Entries whose subject is
    // gone, already loaded or closed meanwhile are skipped by recursion: with queue [5, 9] and
    // subject 5 collapsed, 9 starts.
    if (m_load || m_subjectLoad || m_pendingSubjects.empty())
        return;
    const qint64 recno = m_pendingSubjects.front();
    m_pendingSubjects.erase(m_pendingSubjects.begin());
    const QModelIndex index = m_subjectModel->indexOf(ManageTreeModel::Kind::Subject, recno);
    const ManageTreeModel::Node* node = m_subjectModel->node(index);
    if (!node || node->loaded || !m_expanded.count(recno)) {
        startNextSubjectLoad();
        return;
    }
    LoadRequest request;
    request.view = View::Subjects;
    request.entryPer = ProgramState::instance().EntryPer;
    // The load uses the same search as the main load, so a subject's notes match what the tree
    // shows.
    request.search = m_loadedSearch;
    request.previews = !m_hideDetails->isChecked();
    // notesLoaded and loadFinished use this record to find the subject the batches belong to.
    m_subjectLoading = recno;
    m_subjectLoad = m_loader.loadSubjectNotes(request, node->subject);
}

void ManageNotes::reselect()
{
    // The current index moves to the remembered pick once it exists in the current view's model;
    // until then the target is kept for later batches. Root needs nothing, since reload already
    // made the root current.
    if (m_reselect.pick == Pick::None)
        return;
    QTreeView* v = currentView();
    QModelIndex found;
    switch (m_reselect.pick) {
    case Pick::Root:
        return;
    case Pick::Subject:
        found = m_subjectModel->indexOf(ManageTreeModel::Kind::Subject, m_reselect.reference);
        break;
    case Pick::Group:
        found = m_ageModel->indexOf(ManageTreeModel::Kind::Group, m_reselect.reference);
        break;
    case Pick::Note:
        if (v == m_list)
            found = m_listModel->indexOf(m_reselect.reference);
        else if (v == m_subjectTree)
            found = m_subjectModel->indexOf(ManageTreeModel::Kind::Note, m_reselect.reference);
        else
            found = m_ageModel->indexOf(ManageTreeModel::Kind::Note, m_reselect.reference);
        break;
    case Pick::None:
        return;
    }
    // A pick only applies to the shown view's model, so a subject or group target from another tab
    // is never applied.
    if (found.isValid() && found.model() == v->model()) {
        v->setCurrentIndex(found);
        v->scrollTo(found);
        // Clearing the target once it applies stops later batches from pulling the selection back.
        m_reselect = {};
    }
}

void ManageNotes::colourSearch(bool found)
{
    QPalette p = m_search->lineEdit()->palette();
    p.setColor(QPalette::Base, found ? QColor(Qt::white) : NothingFound);
    m_search->lineEdit()->setPalette(p);
}

void ManageNotes::treeExpanded(const QModelIndex& index)
{
    // The age tree records each group as open, with the reference clamped to 0..10 so it stays
    // inside the array. The subject tree remembers the subject and queues its notes if they are
    // not loaded.
    if (m_applying)
        return;
    if (sender() == m_ageTree) {
        if (const auto* n = m_ageModel->node(index); n && n->kind == ManageTreeModel::Kind::Group)
            m_groupOpen[size_t(std::clamp<qint64>(n->reference, 0, 10))] = true;
        return;
    }
    const auto* n = m_subjectModel->node(index);
    if (!n || n->kind != ManageTreeModel::Kind::Subject)
        return;
    m_expanded.insert(n->reference);
    if (!n->loaded) {
        m_pendingSubjects.push_back(n->reference);
        startNextSubjectLoad();
    }
}

void ManageNotes::treeCollapsed(const QModelIndex& index)
{
    // Closing a subject forgets it, cancels its load if that load is the running one, takes it off
    // the queue and drops its notes, so opening it again loads them fresh.
    if (m_applying)
        return;
    if (sender() == m_ageTree) {
        if (const auto* n = m_ageModel->node(index); n && n->kind == ManageTreeModel::Kind::Group)
            m_groupOpen[size_t(std::clamp<qint64>(n->reference, 0, 10))] = false;
        return;
    }
    const auto* n = m_subjectModel->node(index);
    if (!n || n->kind != ManageTreeModel::Kind::Subject)
        return;
    m_expanded.erase(n->reference);
    if (m_subjectLoad && m_subjectLoading == n->reference) {
        m_loader.cancel();
        m_subjectLoad = 0;
    }
    std::erase(m_pendingSubjects, n->reference);
    m_subjectModel->dropSubjectNotes(index);
    // The freed slot can start the next queued subject.
    startNextSubjectLoad();
}

void ManageNotes::expandCurrent(bool expand)
{
    QTreeView* tree = currentView();
    if (tree == m_list)
        return;
    QModelIndex index = tree->currentIndex();
    // From a note, Ctrl+Left closes its subject or group.
    if (!expand && index.isValid() && !tree->model()->hasChildren(index))
        index = index.parent();
    if (!index.isValid() || !tree->model()->hasChildren(index))
        return;
    tree->setCurrentIndex(index);
    tree->setExpanded(index, expand);
}

void ManageNotes::expandAll()
{
    // On the age tabs every group is marked open; reload(true) clears the remembered subjects and
    // asks the loader to expand all.
    if (view() == View::ByCreated || view() == View::ByChanged)
        m_groupOpen.fill(true);
    reload(true);
}

void ManageNotes::contractAll()
{
    // Collapse all forgets the open subjects on tab 0 and closes every age group on the others.
    if (view() == View::Subjects)
        m_expanded.clear();
    else
        m_groupOpen.fill(false);
    reload(false);
}

void ManageNotes::searchEdited()
{
    // Each edit restarts the pause timer rather than reloading at once.
    m_searchPause->start();
}

void ManageNotes::searchChosen()
{
    m_searchPause->stop();
    // On the subject tree a new search opens every subject, so that what
    // it found shows.
    reload(view() == View::Subjects);
}

void ManageNotes::searchAccepted()
{
    // Return reloads only when the text changed, then stores the text in the history. The combo is
    // refilled from the list with signals blocked, so refilling does not restart the pause timer,
    // and the typed text is put back.
    const QString text = store::rightTrimmed(m_search->currentText());
    if (text != m_loadedSearch)
        searchChosen();
    QStringList history;
    for (int i = 0; i < m_search->count(); ++i)
        history << m_search->itemText(i);
    storeManageHistory(m_settings, text, history);
    const QSignalBlocker block(m_search);
    m_search->clear();
    m_search->addItems(history);
    m_search->setCurrentIndex(-1);
    m_search->setEditText(text);
}

void ManageNotes::clearSearch()
{
    {
        // Signals are blocked so clearing does not start the pause timer; the reload below runs at
        // once.
        const QSignalBlocker block(m_search);
        m_search->setCurrentIndex(-1);
        m_search->setEditText(QString());
    }
    reload(view() == View::Subjects);
    m_search->setFocus();
}

QTreeView* ManageNotes::currentView() const
{
    // Tabs 3 and 4, and any other view, use the list.
    switch (view()) {
    case View::Subjects:
        return m_subjectTree;
    case View::ByCreated:
    case View::ByChanged:
        return m_ageTree;
    default:
        return m_list;
    }
}

ManageNotes::Selected ManageNotes::selected() const
{
    // The current item is described as a kind plus a reference, so it survives a model reset where
    // indexes do not. An invalid index gives Pick::None.
    QTreeView* v = currentView();
    const QModelIndex index = v->currentIndex();
    if (v == m_list) {
        if (const NoteRow* r = m_listModel->row(index))
            return {Pick::Note, r->recno};
        return {};
    }
    // The cast holds because both trees use a ManageTreeModel.
    const auto* model = static_cast<const ManageTreeModel*>(v->model());
    const auto* n = model->node(index);
    if (!n)
        return {};
    switch (n->kind) {
    case ManageTreeModel::Kind::Root:
        return {Pick::Root, 0};
    case ManageTreeModel::Kind::Subject:
        return {Pick::Subject, n->reference};
    case ManageTreeModel::Kind::Group:
        return {Pick::Group, n->reference};
    case ManageTreeModel::Kind::Note:
        return {Pick::Note, n->reference};
    }
    return {};
}

const NoteRow* ManageNotes::selectedNote() const
{
    // The pointer points into a model and holds only until that model changes, so callers copy the
    // row before anything that may reload.
    QTreeView* v = currentView();
    if (v == m_list)
        return m_listModel->row(v->currentIndex());
    const auto* model = static_cast<const ManageTreeModel*>(v->model());
    const auto* n = model->node(v->currentIndex());
    return n && n->kind == ManageTreeModel::Kind::Note ? &n->note : nullptr;
}

void ManageNotes::updatePreview()
{
    // Only the list tabs have a preview box, and it reads the selected note from the store each
    // time.
    if (view() != View::All && view() != View::Unfiled)
        return;
    const NoteRow* row = selectedNote();
    Sticky record;
    if (!row || m_hideDetails->isChecked()) {
        m_preview->clear();
        layOutList();
        return;
    }
    if (!fetchNote(m_dataDirectory, *row, &record)) {
        // Deleted elsewhere: the list is out of date.
        m_preview->clear();
        // The refresh is deferred to the event loop, and skipped while a load runs, since that
        // load shows current rows.
        if (!m_load)
            QTimer::singleShot(0, this, &ManageNotes::refresh);
        return;
    }
    // A note with a blank STOREDID shows its first tab's text; any other shows an empty box.
    m_preview->setPlainText(record.STOREDID.trimmed().isEmpty() ? firstTabText(record.NOTETEXT)
                                                                : QString());
    layOutList();
}

void ManageNotes::activated(const QModelIndex& index)
{
    // On the subject tree a subject opens the rename form and the root does nothing. A note opens,
    // and any other branch toggles open.
    QTreeView* v = currentView();
    if (v == m_subjectTree) {
        const auto* n = m_subjectModel->node(index);
        if (n && n->kind == ManageTreeModel::Kind::Subject) {
            subjectForm(int(SubjectRequest::Change), n->reference);
            return;
        }
        if (n && n->kind == ManageTreeModel::Kind::Root)
            return;
    }
    if (const NoteRow* row = selectedNote())
        openNote(*row);
    else if (v != m_list && index.isValid())
        v->setExpanded(index, !v->isExpanded(index));
}

void ManageNotes::openNote(const NoteRow& row)
{
    Sticky record;
    // The note is read again; if it is gone, the view reloads instead.
    if (!fetchNote(m_dataDirectory, row, &record)) {
        refresh();
        return;
    }
    const NoteKey key(record.ENTRYDATE, record.ENTRYTIME, ProgramState::instance().EntryPer);
    ProgramState& state = ProgramState::instance();
    // A note that is already open, or still opening, has its window raised instead of getting a
    // second one.
    if (const int id = state.findOpenNote(key.toString())) {
        platform::WindowRegistry::instance().post(id, notes::NoteEvent::Restack);
        return;
    }
    if (const int id = state.findOpeningNote(key.toString())) {
        platform::WindowRegistry::instance().post(id, notes::NoteEvent::Restack);
        return;
    }
    if (m_services.openNote)
        m_services.openNote(NoteMode::Normal, NoteArgument{key, 0});
}

bool ManageNotes::deleteNote(const NoteRow& row)
{
    ProgramState& state = ProgramState::instance();
    const NoteKey key(row.entryDate, row.entryTime, state.EntryPer);
    // Returns true when the view should reload. An open note is never deleted from here.
    if (const int id = state.findOpenNote(key.toString())) {
        // An open note is deleted from its own window.
        platform::WindowRegistry::instance().post(id, notes::NoteEvent::Restack);
        return false;
    }
    if (platform::Dialogs::instance().messageBox(Translate(11), Translate(12),
                                                 platform::Dialogs::Icon::Exclamation,
                                                 platform::Dialogs::Yes | platform::Dialogs::No,
                                                 platform::Dialogs::Yes) != platform::Dialogs::Yes)
        return false;
    const int rc = manage::deleteNote(m_dataDirectory, row);
    // RecordNotFound counts as success, since the note is gone either way.
    if (rc != store::NoError && rc != store::RecordNotFound) {
        platform::Dialogs::instance().generalError(
            store::storeErrorText(rc), QStringLiteral("Error code: ") + QString::number(rc),
            Translate(23));
        return false;
    }
    // Gone elsewhere or deleted now: the view reloads either way.
    return true;
}

void ManageNotes::copyNote(const NoteRow& row)
{
    Sticky record;
    if (!fetchNote(m_dataDirectory, row, &record)) {
        refresh();
        return;
    }
    // Only notes with a blank STOREDID are copied.
    if (!record.STOREDID.trimmed().isEmpty())
        return;
    QApplication::clipboard()->setText(copyText(record.NOTETEXT));
}

void ManageNotes::printNote(const NoteRow& row)
{
    Sticky record;
    if (!fetchNote(m_dataDirectory, row, &record)) {
        refresh();
        return;
    }
    if (m_services.print && record.STOREDID.trimmed().isEmpty())
        m_services.print(record, this);
}

void ManageNotes::newNoteUnder(const QString& subject)
{
    ProgramState& state = ProgramState::instance();
    // The subject is left in ProgramState for the next new note to take; an empty string means no
    // subject.
    state.FolderForNextNote = subject;
    if (m_services.openNote)
        m_services.openNote(NoteMode::Normal, NoteArgument{NoteKey::newNote(state.EntryPer), 0});
}

void ManageNotes::newClicked()
{
    const Selected s = selected();
    // On the subject tab with the root or nothing selected, New makes a subject. With a subject or
    // note selected, subjectOf climbs to the subject and the new note goes under it.
    if (view() == View::Subjects) {
        if (s.pick == Pick::Root || s.pick == Pick::None) {
            subjectForm(int(SubjectRequest::Insert), 0);
            return;
        }
        const QModelIndex subject = m_subjectModel->subjectOf(m_subjectTree->currentIndex());
        if (const auto* n = m_subjectModel->node(subject))
            newNoteUnder(n->subject.subject);
        return;
    }
    // The other views have no subject rows: a new note goes under the
    // selected note's subject, or under none.
    const NoteRow* row = selectedNote();
    newNoteUnder(row ? row->subject : QString());
}

void ManageNotes::deleteClicked()
{
    const Selected s = selected();
    // On the subject tab, a selected subject is deleted through the subject form instead.
    if (view() == View::Subjects && s.pick == Pick::Subject) {
        subjectForm(int(SubjectRequest::Delete), s.reference);
        return;
    }
    const NoteRow* row = selectedNote();
    if (!row)
        return;
    // The row is copied because the question box runs an event loop, and a batch arriving
    // meanwhile could move the rows the pointer points into.
    const NoteRow copy = *row;
    if (deleteNote(copy))
        refresh();
}

void ManageNotes::subjectForm(int request, qint64 recno)
{
    // The int is the SubjectRequest value passed through.
    const auto r = SubjectRequest(request);
    const SubjectFormResult result =
        runSubjectForm(this, r, m_dataDirectory, ProgramState::instance().EntryPer, recno);
    if (!result.completed)
        return;
    // After a delete, the subject is forgotten and the root is reselected. After an insert or
    // rename, the subject's record is reselected once the reload brings it back.
    if (r == SubjectRequest::Delete) {
        m_expanded.erase(recno);
        m_reselect = {Pick::Root, 0};
    } else {
        m_reselect = {Pick::Subject, result.recno};
    }
    reload(false);
}

void ManageNotes::contextMenu(const QPoint& at)
{
    QTreeView* v = currentView();
    const QModelIndex index = v->indexAt(at);
    if (!index.isValid())
        return;
    // A right-click first makes the clicked item current; only notes get a menu.
    v->setCurrentIndex(index);
    const NoteRow* row = selectedNote();
    if (!row)
        return;
    // The row is copied because menu.exec runs an event loop.
    const NoteRow note = *row;
    QMenu menu(this);
    QAction* open = menu.addAction(Translate(110));
    menu.addSeparator();
    QAction* remove = menu.addAction(Translate(23));
    menu.addSeparator();
    QAction* copy = menu.addAction(Translate(25));
    QAction* print = menu.addAction(Translate(34));
    copy->setEnabled(!note.locked);
    // Copy and Print are greyed for locked notes, and Print also when no print service is set.
    print->setEnabled(!note.locked && bool(m_services.print));
    QAction* chosen = menu.exec(v->viewport()->mapToGlobal(at));
    if (chosen == open)
        openNote(note);
    else if (chosen == remove)
        deleteClicked();
    else if (chosen == copy)
        copyNote(note);
    else if (chosen == print)
        printNote(note);
}

void ManageNotes::customEvent(QEvent* event)
{
    if (event->type() != platform::NumberedEvent::type()) {
        QWidget::customEvent(event);
        return;
    }
    // Window registry messages arrive as NumberedEvent. GainFocus and Restore unminimise, raise
    // and refresh the window; CloseDown and Close close it.
    switch (static_cast<platform::NumberedEvent*>(event)->code()) {
    case platform::Event::GainFocus:
    case platform::Event::Restore:
        if (isMinimized())
            setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
        activateWindow();
        refresh();
        break;
    case platform::Event::CloseDown:
    case platform::Event::Close:
        close();
        break;
    default:
        break;
    }
}

void ManageNotes::closeEvent(QCloseEvent* event)
{
    // m_closing lets the saving run once if close comes again. Closing stops all loads, releases
    // the id in ProgramState, and saves the details flag, tab and geometry; the event is always
    // accepted.
    if (!m_closing) {
        m_closing = true;
        m_loader.cancel();
        m_load = m_subjectLoad = 0;
        ProgramState& state = ProgramState::instance();
        if (state.ManageNotesThread == m_windowId)
            state.ManageNotesThread = 0;
        settings::writeFlag(m_settings, Setting::ManageHideDetails, m_hideDetails->isChecked());
        settings::writeNumber(m_settings, Setting::ManageNotes, m_tabs->currentIndex());
        platform::WindowPositionStore(m_settings).update(QString::fromLatin1(WindowName), this);
    }
    event->accept();
}

void ManageNotes::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The list page is laid out again on resize, on the list tabs only.
    if (view() == View::All || view() == View::Unfiled)
        layOutList();
}

} // namespace pinwell::manage
