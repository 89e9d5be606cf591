#include "cliplog/widgets/ClipboardViewer.h"

#include "cliplog/ClipboardRecorder.h"
#include "cliplog/widgets/ClipboardListModel.h"
#include "core/FormatPictures.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/WindowRegistry.h"
#include "platform/settings/SettingsStore.h"
#include "platform/store/Blanks.h"
#include "platform/store/StoreError.h"
#include "platform/store/Utf8Cut.h"
#include "platform/widgets/DesktopServices.h"
#include "platform/widgets/DialogUnits.h"
#include "platform/widgets/Pictures.h"
#include "platform/widgets/WindowPositionStore.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <memory>

namespace pinwell::cliplog {

namespace {

const QString WindowName = QStringLiteral("ClipboardViewer");
constexpr int SearchLength = 64;
constexpr int TextUnits = 50;    // the text below the list, at offset 0
constexpr int MinListUnits = 75; // the list is never made lower than this
constexpr int SearchDelayMs = 250;
constexpr int CloseDelayMs = 150;

// Puts a text on the clipboard without the recorder logging it again.
void putOnClipboard(const QString& text)
{
    ClipboardState& state = ClipboardState::instance();
    state.selfCopy = true;
    QGuiApplication::clipboard()->setText(store::rightTrimmed(text), QClipboard::Clipboard);
    state.selfCopy = false;
    // What the log would compare the next change with.
    state.lastText = store::cutToCharacters(store::rightTrimmed(text), TextLength);
}

// Whether the clipboard's owner marked its text as a password.
bool markedSecret(const QMimeData* data)
{
    static const QString Hint = QStringLiteral("x-kde-passwordManagerHint");
    return data && data->hasFormat(Hint) && data->data(Hint).trimmed() == "secret";
}

} // namespace

ClipboardViewer::ClipboardViewer(OpenNote openNote, platform::SettingsStore& settings,
                                 QWidget* parent)
    : QWidget(parent, Qt::Window), m_openNote(std::move(openNote)), m_settings(settings),
      m_reader(ProgramState::instance().DataDirectory)
{
    setObjectName(WindowName);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(TranslateOr(259, "Clipboard Manager"));
    setWindowIcon(platform::picture(QStringLiteral("jotbox.ico")));
    ProgramState& state = ProgramState::instance();

    const int opened = m_reader.open();
    if (opened == store::NoError && state.ClipboardHistoryC == 0)
        (void)m_reader.purge(state.EntryPer, platform::Clock::today(), state.ClipboardHistoryD);
    m_model = std::make_unique<ClipboardListModel>(m_reader);
    buildControls();

    m_windowId = platform::WindowRegistry::instance().add(this);
    state.ClipboardViewerThread = m_windowId;

    const platform::DialogUnits du(font());
    resize(du.size(400, 240));
    platform::WindowPositionStore(m_settings).fetch(WindowName, this);
    m_offset = std::min(0, settings::readInt(m_settings, Setting::ClipboardAdjust));
    reload();
    // The newest entry is chosen, ready for the keyboard.
    if (m_model->rowCount() > 0)
        m_list->selectionModel()->setCurrentIndex(
            m_model->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (opened != store::NoError)
        platform::Dialogs::instance().messageBox(
            QStringLiteral("The clipboard log cannot be read: ") + store::storeErrorText(opened),
            TranslateOr(259, "Clipboard Manager"), platform::Dialogs::Icon::Exclamation,
            platform::Dialogs::Ok, platform::Dialogs::Ok);
}

ClipboardViewer::~ClipboardViewer()
{
    ProgramState& state = ProgramState::instance();
    if (state.ClipboardViewerThread == m_windowId)
        state.ClipboardViewerThread = 0;
    platform::WindowRegistry::instance().remove(m_windowId);
}

void ClipboardViewer::start(OpenNote openNote)
{
    ProgramState& state = ProgramState::instance();
    auto& registry = platform::WindowRegistry::instance();
    if (state.ClipboardViewerThread && registry.find(state.ClipboardViewerThread)) {
        registry.post(state.ClipboardViewerThread, platform::Event::GainFocus);
        return;
    }
    auto* window = new ClipboardViewer(std::move(openNote), platform::SettingsStore::user());
    window->show();
    window->raise();
    window->activateWindow();
}

void ClipboardViewer::buildControls()
{
    const ProgramState& state = ProgramState::instance();
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("SHEET1"));
    const QString captions[7] = {
        QStringLiteral("&") + TranslateOr(269, "All Entries"),
        QStringLiteral("&") + TranslateOr(80, "Today"),
        QStringLiteral("&") + TranslateOr(81, "Yesterday"),
        store::rightTrimmed(state.ClipboardFilterA),
        store::rightTrimmed(state.ClipboardFilterB),
        store::rightTrimmed(state.ClipboardFilterC),
        QStringLiteral("&") + TranslateOr(273, "Favorites"),
    };
    for (int i = 0; i < 7; ++i) {
        // A user's caption may hold "&": shown as it is, not as a mnemonic.
        const bool own = i >= 3 && i <= 5;
        m_tabs->addTab(own ? QString(captions[i]).replace(QLatin1Char('&'), QStringLiteral("&&"))
                           : captions[i]);
        m_tabs->setTabVisible(i, !captions[i].trimmed().isEmpty());
    }
    connect(m_tabs, &QTabBar::currentChanged, this, &ClipboardViewer::reload);

    m_searchLabel = new QLabel(TranslateOr(73, "Search") + QLatin1Char(':'), this);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("SEARCHTEXT"));
    m_search->setMaxLength(SearchLength);
    m_search->setClearButtonEnabled(true);
    m_searchLabel->setBuddy(m_search);
    connect(m_search, &QLineEdit::textChanged, this,
            [this] { m_searchTimer.start(SearchDelayMs, this); });

    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("LIST"));
    m_list->setModel(m_model.get());
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setShowGrid(false);
    m_list->setWordWrap(false);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 4);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->horizontalHeader()->setHighlightSections(false);
    const QFontMetrics fm(m_list->font());
    m_list->setColumnWidth(0, fm.horizontalAdvance(pictures::format(
                                  QStringLiteral("d017b"), StdDate::fromYmd(2088, 12, 28))) +
                                  fm.height());
    m_list->setColumnWidth(
        1, fm.horizontalAdvance(pictures::format(QStringLiteral("t07"), StdTime::fromHms(22, 58))) +
               fm.height());
    m_list->installEventFilter(this);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ClipboardViewer::selectionChanged);
    connect(m_list, &QTableView::doubleClicked, this, &ClipboardViewer::pasteAndClose);
    connect(m_model.get(), &QAbstractItemModel::modelReset, this, &ClipboardViewer::reselect);

    m_contents = new QPlainTextEdit(this);
    m_contents->setObjectName(QStringLiteral("CONTENTS"));
    m_contents->setReadOnly(true);

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("REGION1"));
    m_splitter->addWidget(m_list);
    m_splitter->addWidget(m_contents);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setStretchFactor(0, 1);
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] { m_offset = splitterOffset(); });

    const auto button = [this](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    m_go = button(TranslateOr(270, "Website ..."), "GO");
    m_hide = button(TranslateOr(75, "Hide Details"), "HIDEDETAILS");
    m_hide->setCheckable(true);
    m_paste = button(TranslateOr(260, "Copy to Clipboard"), "PASTE");
    m_paste->setToolTip(QStringLiteral("Ctrl+C"));
    m_favourite = button(QStringLiteral("To Favorites"), "FAVORITE");
    m_toNote = button(TranslateOr(22, "Create Note"), "TONOTE");
    m_toNote->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Plus));
    m_toNote->setToolTip(QStringLiteral("Ctrl++"));
    m_delete = button(TranslateOr(6, "Delete"), "DELETE");
    m_delete->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    m_delete->setToolTip(QStringLiteral("Ctrl+-"));
    m_empty = button(TranslateOr(261, "Empty Log"), "EMPTY");
    connect(m_go, &QPushButton::clicked, this, &ClipboardViewer::openWebsite);
    connect(m_hide, &QPushButton::toggled, this, &ClipboardViewer::setHideDetails);
    connect(m_paste, &QPushButton::clicked, this, &ClipboardViewer::paste);
    connect(m_favourite, &QPushButton::clicked, this, &ClipboardViewer::makeFavourite);
    connect(m_toNote, &QPushButton::clicked, this, &ClipboardViewer::toNote);
    connect(m_delete, &QPushButton::clicked, this, &ClipboardViewer::deleteEntry);
    connect(m_empty, &QPushButton::clicked, this, &ClipboardViewer::emptyLog);

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(m_searchLabel);
    searchRow->addWidget(m_search, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_paste, m_favourite, m_toNote, m_delete, m_go})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(m_hide);
    buttons->addWidget(m_empty);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(searchRow);
    layout->addWidget(m_splitter, 1);
    layout->addLayout(buttons);
    m_search->setFocus();
}

QPushButton* ClipboardViewer::button(const char* name) const
{
    return findChild<QPushButton*>(QString::fromLatin1(name));
}

LogView ClipboardViewer::view() const
{
    return LogView(std::clamp(m_tabs->currentIndex() + 1, 1, 7));
}

LogFilter ClipboardViewer::filter() const
{
    LogFilter f;
    f.view = view();
    f.search = m_search->text();
    f.user = ProgramState::instance().EntryPer;
    f.today = platform::Clock::today();
    f.patterns = ClipboardState::instance().patterns;
    return f;
}

const LogRow* ClipboardViewer::selected() const
{
    const QModelIndex current = m_list->currentIndex();
    return current.isValid() && m_list->selectionModel()->isRowSelected(current.row())
               ? m_model->row(current.row())
               : nullptr;
}

void ClipboardViewer::reload()
{
    m_searchTimer.stop();
    m_model->reload(filter());
}

// After a reload: the entry chosen before, when it is still listed.
void ClipboardViewer::reselect()
{
    int row = -1;
    if (m_hasChoice) {
        row = m_model->rowOf(m_choiceDate, m_choiceTime);
        // Further pages may hold it: read on while the choice is not found.
        while (row < 0 && m_model->canFetchMore({})) {
            m_model->fetchMore({});
            row = m_model->rowOf(m_choiceDate, m_choiceTime);
            if (m_model->rowCount() > 20 * ClipboardListModel::PageRows)
                break;
        }
    }
    if (row < 0) {
        m_hasChoice = false;
        m_list->selectionModel()->clear();
        selectionChanged();
        return;
    }
    const QModelIndex index = m_model->index(row, 0);
    m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    m_list->scrollTo(index);
}

void ClipboardViewer::selectionChanged()
{
    const LogRow* row = selected();
    if (row) {
        m_hasChoice = true;
        m_choiceDate = row->date;
        m_choiceTime = row->time;
    }
    const QString text = row && !m_hideDetails ? m_reader.contents(*row) : QString();
    m_contents->setPlainText(text);
    const QString full = row ? (m_hideDetails ? m_reader.contents(*row) : text) : QString();
    m_go->setEnabled(!webAddress(full).isEmpty());
    for (QPushButton* b : {m_paste, m_favourite, m_toNote, m_delete})
        b->setEnabled(row != nullptr);
}

void ClipboardViewer::paste()
{
    if (const LogRow* row = selected())
        putOnClipboard(m_reader.contents(*row));
}

void ClipboardViewer::pasteAndClose()
{
    if (!selected())
        return;
    paste();
    m_closeTimer.start(CloseDelayMs, this);
}

// A change of the log that failed: the store's reason.
void ClipboardViewer::showStoreError(int rc)
{
    platform::Dialogs::instance().messageBox(store::storeErrorText(rc), windowTitle(),
                                             platform::Dialogs::Icon::Exclamation,
                                             platform::Dialogs::Ok, platform::Dialogs::Ok);
}

void ClipboardViewer::makeFavourite()
{
    const LogRow* row = selected();
    if (!row)
        return;
    const int rc = m_reader.setFavourite(*row);
    if (rc != store::NoError && rc != store::RecordNotFound)
        showStoreError(rc);
    reload();
}

void ClipboardViewer::toNote()
{
    const LogRow* row = selected();
    if (!row)
        return;
    const QString text = m_reader.contents(*row);
    QString key;
    const ProgramState& state = ProgramState::instance();
    const int rc =
        noteFromText(state.DataDirectory, state.EntryPer, TranslateOr(250, "Inbox"), text, &key);
    if (rc != store::NoError) {
        showStoreError(rc);
        return;
    }
    if (m_openNote)
        if (const auto argument = NoteArgument::parse(key))
            m_openNote(NoteMode::Normal, *argument);
}

void ClipboardViewer::deleteEntry()
{
    const LogRow* row = selected();
    if (!row)
        return;
    const int current = m_list->currentIndex().row();
    const int rc = m_reader.remove(*row);
    if (rc != store::NoError && rc != store::RecordNotFound)
        showStoreError(rc);
    // The row that took its place is chosen next.
    m_hasChoice = false;
    reload();
    const int next = std::min(current, m_model->rowCount() - 1);
    if (next >= 0)
        m_list->selectionModel()->setCurrentIndex(m_model->index(next, 0),
                                                  QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
}

void ClipboardViewer::emptyLog()
{
    const int rc = m_reader.empty();
    if (rc != store::NoError)
        showStoreError(rc);
    m_hasChoice = false;
    reload();
}

void ClipboardViewer::openWebsite()
{
    const LogRow* row = selected();
    if (!row)
        return;
    const QString address = webAddress(m_reader.contents(*row));
    if (!address.isEmpty())
        platform::DesktopServices::instance().openUrl(QUrl(address));
}

void ClipboardViewer::setHideDetails(bool hide)
{
    m_hideDetails = hide;
    if (m_hide->isChecked() != hide)
        m_hide->setChecked(hide);
    m_contents->setVisible(!hide);
    if (!hide)
        applyOffset(m_offset);
    selectionChanged();
}

int ClipboardViewer::splitterOffset() const
{
    if (m_hideDetails)
        return m_offset;
    const platform::DialogUnits du(font());
    const QList<int> sizes = m_splitter->sizes();
    if (sizes.size() < 2 || sizes[1] <= 0)
        return m_offset;
    const int textUnits = int(sizes[1] / (du.y(1000) / 1000.0) + 0.5);
    return std::min(0, TextUnits - textUnits);
}

// Gives the text below the list its height for the offset, the list never
// less than 75 units high.
void ClipboardViewer::applyOffset(int offset)
{
    const platform::DialogUnits du(font());
    const int total = m_splitter->height() - m_splitter->handleWidth();
    int text = du.y(TextUnits - std::min(0, offset));
    if (total - text < du.y(MinListUnits))
        text = std::max(du.y(10), total - du.y(MinListUnits));
    m_splitter->setSizes({std::max(0, total - text), text});
}

void ClipboardViewer::customEvent(QEvent* event)
{
    if (event->type() != platform::NumberedEvent::type()) {
        QWidget::customEvent(event);
        return;
    }
    switch (static_cast<platform::NumberedEvent*>(event)->code()) {
    case RefreshEvent:
        reload();
        break;
    case platform::Event::GainFocus:
    case platform::Event::Restore:
        if (isMinimized())
            setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
        activateWindow();
        break;
    case platform::Event::CloseDown:
    case platform::Event::Close:
        close();
        break;
    default:
        break;
    }
}

void ClipboardViewer::closeEvent(QCloseEvent* event)
{
    m_offset = splitterOffset();
    settings::writeNumber(m_settings, Setting::ClipboardAdjust, m_offset);
    platform::WindowPositionStore(m_settings).update(WindowName, this);
    ProgramState& state = ProgramState::instance();
    if (state.ClipboardViewerThread == m_windowId)
        state.ClipboardViewerThread = 0;
    event->accept();
}

void ClipboardViewer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ClipboardViewer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_searchTimer.timerId()) {
        reload();
    } else if (event->timerId() == m_closeTimer.timerId()) {
        m_closeTimer.stop();
        close();
    } else {
        QWidget::timerEvent(event);
    }
}

bool ClipboardViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            pasteAndClose();
            return true;
        }
        if (key->matches(QKeySequence::Copy)) {
            paste();
            return true;
        }
    }
    if (watched == m_list && event->type() == QEvent::Resize && !m_hideDetails)
        QMetaObject::invokeMethod(
            this, [this] { applyOffset(m_offset); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

std::function<void()> clipboardRecorder()
{
    auto recorder = std::make_shared<std::unique_ptr<ClipboardRecorder>>();
    return [recorder] {
        ProgramState& state = ProgramState::instance();
        if (!*recorder) {
            ClipboardState::instance().patterns = buildClipboardPatterns(state.ClipboardFilters);
            // The age limit holds whether or not the window is ever opened.
            if (state.ClipboardHistoryC == 0 && state.ClipboardHistoryD > 0) {
                LogReader log(state.DataDirectory);
                if (log.open() == store::NoError)
                    (void)log.purge(state.EntryPer, platform::Clock::today(),
                                    state.ClipboardHistoryD);
            }
            *recorder = std::make_unique<ClipboardRecorder>(state.DataDirectory);
        }
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        (void)(*recorder)->record(data && data->hasText() ? data->text() : QString(),
                                  markedSecret(data));
    };
}

} // namespace pinwell::cliplog
