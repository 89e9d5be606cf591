/*
 * Runs the Note Properties dialog, which edits one note's folder, title, open rule, colour, alarm,
 * opening sound, contact fields, password, hint and tabs. The constructor builds four pages,
 * filling each control from the note's record; tabs and the sound are edited on working copies
 * (m_tabs, m_sound) rather than on the note. OK first checks the alarm entries with readAlarm,
 * then store(true) writes the controls back and the alarm is copied in. Every other ending passes
 * through done, which calls store(false); m_stored makes sure the write happens once. Each
 * ColourSwatch paints one of seven note colours and reports clicks to selectColour.
 */
#include "notes/widgets/MainProperties.h"

#include "core/FormatPictures.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/widgets/DatePicker.h"
#include "notes/NoteDocument.h"
#include "notes/NotePassword.h"
#include "notes/NotePlacement.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/settings/SettingsStore.h"
#include "platform/store/Blanks.h"
#include "platform/store/StoreError.h"
#include "platform/widgets/ColorValue.h"
#include "platform/widgets/DialogUnits.h"
#include "platform/widgets/Pictures.h"
#include "platform/widgets/PlainTip.h"
#include "platform/widgets/WindowPositionStore.h"

#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace pinwell::notes {

namespace {

// Object name given to the dialog itself.
const QString WindowName = QStringLiteral("MainProperties");
// Pictures used to show and read the alarm date and time; the Created line uses its own pictures.
const QString DatePicture = QStringLiteral("d017b");
const QString TimePicture = QStringLiteral("t07b");
// Maximum lengths for the title, folder entry and password hint.
constexpr int TitleLength = 35;
constexpr int SubjectLength = 25;
constexpr int HintLength = 20;

// Each address entry: its label's message and design text, object name,
// field width, and the record's field.
struct AddressField
{
    // Message number passed to TranslateOr, with the design text beside it.
    int message;
    const char* design;
    const char* name;
    int length;
    // Pointer to the record's member, so buildAddress reads and store writes the same field
    // through one table.
    QString Sticky::*field;
};
// Row i of this table pairs with m_address[i]; reordering rows changes both the page layout and
// which entry feeds which field.
const std::array<AddressField, 7> AddressFields{{
    {120, "Name:", "NAME", 40, &Sticky::NAME},
    {121, "Street:", "STREET", 120, &Sticky::STREET},
    {122, "Phone:", "PHONE", 40, &Sticky::PHONE},
    {123, "Phone 2:", "PHONE2", 40, &Sticky::PHONE2},
    {124, "Mobile:", "CELL", 40, &Sticky::CELL},
    {125, "E-mail:", "EMAIL", 50, &Sticky::EMAIL},
    {126, "Web Site:", "WEB", 50, &Sticky::WEB},
}};

// Adds a colon to the text TranslateOr gives, so design text "Subject" yields a label ending in
// "Subject:".
QString label(int message, const char* design)
{
    return TranslateOr(message, design) + QLatin1Char(':');
}

// Plain text format keeps note data and translated text from being read as rich text markup.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Framed tool button with an icon from platform::picture, an object name and a tooltip;
// setAutoRaise(false) keeps the frame drawn at all times.
QToolButton* iconButton(const char* icon, const char* name, const QString& tip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(platform::picture(QString::fromLatin1(icon)));
    b->setToolTip(tip);
    b->setAutoRaise(false);
    return b;
}

// Only the point size changes; family and style stay as the widget's font had them.
void setFontSize(QWidget* w, int points)
{
    QFont f = w->font();
    f.setPointSize(points);
    w->setFont(f);
}

} // namespace

// The tooltip is the user's flag name for this number, right-trimmed, or "Flag" plus the number
// when none is set, e.g. "Flag3". NoFocus keeps a click on a swatch from pulling focus off the
// entries.
ColourSwatch::ColourSwatch(int number, MainPropertiesWindow* window, QWidget* parent)
    : QWidget(parent), m_number(number), m_window(window)
{
    setObjectName(QStringLiteral("REGION%1").arg(number));
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    const platform::DialogUnits du(font());
    // Fixed at 14 by 12 dialog units, scaled to the widget's font.
    setFixedSize(du.size(14, 12));
    const QString flag = store::rightTrimmed(
        settings::readText(platform::SettingsStore::user(), settings::flagName(number)));
    setToolTip(platform::plainTip(flag.isEmpty() ? QStringLiteral("Flag%1").arg(number) : flag));
    setCursor(Qt::PointingHandCursor);
}

QColor ColourSwatch::fill() const
{
    // Read on each paint from the program's custom colours, so a changed colour shows on the next
    // repaint.
    return platform::colorFromValue(noteColor(m_number, ProgramState::instance().CustomColors));
}

QColor ColourSwatch::border() const
{
    // Hover wins over selection: a hovered selected swatch is blue, not black.
    if (m_hovered)
        return QColor(0, 0, 255);
    if (m_window->selectedColour() == m_number)
        return Qt::black;
    // An invalid colour tells paintEvent to draw the thin neutral edge.
    return {};
}

void ColourSwatch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), fill());
    const QColor edge = border();
    // The 2-pixel pen is inset by one pixel so the whole stroke stays inside the widget; the plain
    // 1-pixel edge sits on the border.
    if (edge.isValid()) {
        p.setPen(QPen(edge, 2));
        p.drawRect(rect().adjusted(1, 1, -1, -1));
    } else {
        p.setPen(QPen(palette().color(QPalette::Mid), 1));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void ColourSwatch::enterEvent(QEnterEvent*)
{
    // Repaint so the border switches to the hover colour.
    m_hovered = true;
    update();
}

void ColourSwatch::leaveEvent(QEvent*)
{
    // Repaint so the border falls back to black or the plain edge.
    m_hovered = false;
    update();
}

void ColourSwatch::mousePressEvent(QMouseEvent*)
{
    // Any mouse button selects; selectColour ignores numbers outside 1 to 7.
    m_window->selectColour(m_number);
}

// m_tabs starts as a copy of the note's tabs and current tab, and m_sound as its opening sound;
// neither reaches the note until store runs.
MainPropertiesWindow::MainPropertiesWindow(NoteDocument& note, QWidget* parent)
    : QDialog(parent), m_note(note), m_tabs(note.tabs(), note.currentTab()),
      m_sound(note.openSound())
{
    setObjectName(WindowName);
    setWindowTitle(TranslateOr(103, "Note Properties"));
    const Sticky& rec = note.record();
    // m_colour must be set before buildGeneral creates the swatches, which ask for it when
    // painting; a stored value outside 1 to 7, such as 0, shows as colour 1.
    m_colour = rec.USECOLOR >= 1 && rec.USECOLOR <= 7 ? rec.USECOLOR : 1;

    m_sheet = new QTabWidget(this);
    m_sheet->setObjectName(QStringLiteral("SHEET1"));
    auto* general = new QWidget;
    auto* address = new QWidget;
    auto* protection = new QWidget;
    auto* tabs = new QWidget;
    m_sheet->addTab(general, TranslateOr(104, "General"));
    m_sheet->addTab(address, TranslateOr(105, "Address"));
    m_sheet->addTab(protection, TranslateOr(106, "Protection"));
    m_sheet->addTab(tabs, TranslateOr(284, "Tabs"));
    // buildGeneral creates m_title, which the constructor focuses at its end.
    buildGeneral(general);
    buildAddress(address);
    buildProtection(protection);
    buildTabs(tabs);

    auto* ok = new QPushButton(TranslateOr(4, "OK"), this);
    ok->setObjectName(QStringLiteral("OKBUTTON"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(TranslateOr(5, "Cancel"), this);
    cancel->setObjectName(QStringLiteral("CANCELBUTTON"));
    // Only OK may be the default, so Enter in any entry goes to accept and its alarm check.
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &MainPropertiesWindow::accept);
    connect(cancel, &QPushButton::clicked, this, &MainPropertiesWindow::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_sheet, 1);
    layout->addLayout(buttons);

    const platform::DialogUnits du(font());
    // The window is at least 297 by 188 dialog units, larger if the layout asks for more.
    resize(sizeHint().expandedTo(du.size(297, 188)));
    m_title->setFocus();
}

MainPropertiesWindow::~MainPropertiesWindow() = default;

void MainPropertiesWindow::buildGeneral(QWidget* page)
{
    const Sticky& rec = m_note.record();
    m_created = plainLabel(TranslateOr(43, "Created:") + QLatin1Char(' ') +
                               pictures::format(QStringLiteral("d017"), rec.ENTRYDATE) +
                               QStringLiteral(" - ") +
                               pictures::format(QStringLiteral("t07"), rec.ENTRYTIME),
                           page);
    m_created->setObjectName(QStringLiteral("STRINGDATE"));

    // Note details: folder, title, open rule, colour.
    auto* details = new QGroupBox(TranslateOr(107, "Note Details"), page);
    m_folder = new QComboBox(details);
    m_folder->setObjectName(QStringLiteral("SUBJECT"));
    m_folder->setEditable(true);
    // Typed names are not added to the list; store decides what the typed folder becomes through
    // chooseFolder.
    m_folder->setInsertPolicy(QComboBox::NoInsert);
    m_folder->lineEdit()->setMaxLength(SubjectLength);
    // Sized for the field, not by measuring every folder's name.
    m_folder->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_folder->setMinimumContentsLength(SubjectLength);
    // Typing completes inline against the listed folders, ignoring case.
    m_folder->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    m_folder->completer()->setCompletionMode(QCompleter::InlineCompletion);
    setFontSize(m_folder, 10);
    int rc = store::NoError;
    // Folders come from the note's data directory and its ENTRYPER value; the current subject goes
    // in as edit text even when it is not in the list.
    for (const QString& name : userFolders(m_note.dataDirectory(), rec.ENTRYPER, &rc))
        m_folder->addItem(name);
    m_folder->setEditText(store::rightTrimmed(rec.SUBJECT));
    auto* emptyFolder = new QToolButton(details);
    emptyFolder->setObjectName(QStringLiteral("BUTTON5"));
    emptyFolder->setIcon(platform::picture(QStringLiteral("cancel.ico")));
    emptyFolder->setToolTip(TranslateOr(108, "Subject"));
    // Empties only the entry; the folder change takes effect when store runs.
    connect(emptyFolder, &QToolButton::clicked, m_folder, [this] { m_folder->setEditText({}); });

    m_title = new QLineEdit(store::rightTrimmed(rec.TITLEBAR), details);
    m_title->setObjectName(QStringLiteral("TITLEBAR"));
    m_title->setMaxLength(TitleLength);

    m_open = new QComboBox(details);
    m_open->setObjectName(QStringLiteral("LIST1"));
    setFontSize(m_open, 10);
    m_open->addItem(TranslateOr(111, "Only when I open it"));
    m_open->addItem(TranslateOr(112, "With the Open All Notes command"));
    m_open->addItem(TranslateOr(113, "When Pinwell starts"));
    // A stored open rule above 2 shows as the first choice.
    m_open->setCurrentIndex(rec.SKIPONOPEN <= 2 ? rec.SKIPONOPEN : 0);

    auto* colours = new QHBoxLayout;
    colours->setSpacing(4);
    for (int n = 1; n <= 7; ++n) {
        // Swatch n lives at index n - 1 of m_swatches.
        m_swatches[size_t(n - 1)] = new ColourSwatch(n, this, details);
        colours->addWidget(m_swatches[size_t(n - 1)]);
    }
    colours->addStretch(1);

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(emptyFolder);
    auto* form = new QFormLayout(details);
    form->addRow(label(108, "Subject"), folderRow);
    form->addRow(label(109, "Title"), m_title);
    form->addRow(label(110, "Open"), m_open);
    form->addRow(label(29, "Color"), colours);

    // The alarm.
    auto* alarm = new QGroupBox(TranslateOr(114, "Note Alarm"), page);
    m_date = new QLineEdit(pictures::format(DatePicture, rec.WARNDATE), alarm);
    m_date->setObjectName(QStringLiteral("WARNDATE"));
    m_time = new QLineEdit(pictures::format(TimePicture, rec.WARNTIME), alarm);
    m_time->setObjectName(QStringLiteral("WARNTIME"));
    const QFontMetrics fm(m_date->font());
    // Both entries get the width of a sample date in the alarm date picture plus one line height
    // of padding.
    const int entryWidth =
        fm.horizontalAdvance(pictures::format(DatePicture, StdDate::fromYmd(2088, 12, 28))) +
        fm.height();
    m_date->setMinimumWidth(entryWidth);
    m_time->setMinimumWidth(entryWidth);

    auto* calendar = new QToolButton(alarm);
    calendar->setObjectName(QStringLiteral("CALENDAR"));
    calendar->setText(QStringLiteral("..."));
    calendar->setToolTip(QStringLiteral("Select Date"));
    auto* tomorrow = iconButton("Day1.ico", "BUTTON4", TranslateOr(140, "Tomorrow"), alarm);
    auto* week = iconButton("Day7.ico", "BUTTON4_2", TranslateOr(141, "In One Week"), alarm);
    auto* month = iconButton("day31.ico", "BUTTON4_3", QStringLiteral("In One Month"), alarm);
    m_soundButton = iconButton("speaker.ico", "LOOKUPFILE", QString(), alarm);
    // The tooltip shows the chosen sound's path, or "Sound" when there is none; chooseSound keeps
    // it current.
    m_soundButton->setToolTip(
        platform::plainTip(m_sound.isEmpty() ? QStringLiteral("Sound") : m_sound));
    m_quick = new QPushButton(TranslateOr(117, "Quick Settings") + QStringLiteral(" ..."), alarm);
    m_quick->setObjectName(QStringLiteral("BUTTON8"));
    m_quick->setAutoDefault(false);
    auto* clear = new QPushButton(TranslateOr(118, "Clear Alarm"), alarm);
    clear->setObjectName(QStringLiteral("BUTTON8_2"));
    clear->setAutoDefault(false);

    connect(calendar, &QToolButton::clicked, this, &MainPropertiesWindow::pickAlarmDate);
    connect(tomorrow, &QToolButton::clicked, this, &MainPropertiesWindow::alarmTomorrow);
    connect(week, &QToolButton::clicked, this, &MainPropertiesWindow::alarmInAWeek);
    connect(month, &QToolButton::clicked, this, &MainPropertiesWindow::alarmInAMonth);
    connect(clear, &QPushButton::clicked, this, &MainPropertiesWindow::clearAlarm);
    connect(m_soundButton, &QToolButton::clicked, this, &MainPropertiesWindow::chooseSound);
    connect(m_quick, &QPushButton::clicked, this, [this] {
        // The menu is deleted when the lambda ends; exec returns null when the menu is dismissed,
        // and each action's data holds its choice number.
        std::unique_ptr<QMenu> menu(quickSettingsMenu(this));
        const QAction* chosen = menu->exec(m_quick->mapToGlobal(QPoint(0, m_quick->height())));
        if (chosen)
            applyQuickSetting(chosen->data().toInt());
    });

    auto* grid = new QGridLayout(alarm);
    grid->addWidget(plainLabel(label(115, "Date"), alarm), 0, 0);
    grid->addWidget(m_date, 0, 1);
    auto* dateButtons = new QHBoxLayout;
    for (QToolButton* b : {calendar, tomorrow, week, month})
        dateButtons->addWidget(b);
    dateButtons->addStretch(1);
    dateButtons->addWidget(m_soundButton);
    grid->addLayout(dateButtons, 0, 2);
    grid->addWidget(plainLabel(label(116, "Time"), alarm), 1, 0);
    grid->addWidget(m_time, 1, 1);
    auto* timeButtons = new QHBoxLayout;
    timeButtons->addWidget(m_quick);
    timeButtons->addWidget(clear);
    timeButtons->addStretch(1);
    grid->addLayout(timeButtons, 1, 2);
    grid->setColumnStretch(2, 1);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(details);
    layout->addWidget(alarm);
    layout->addWidget(m_created);
    layout->addStretch(1);
}

void MainPropertiesWindow::buildAddress(QWidget* page)
{
    const Sticky& rec = m_note.record();
    auto* group = new QGroupBox(TranslateOr(119, "Contact Information"), page);
    auto* form = new QFormLayout(group);
    // Each entry starts with the record's field right-trimmed and is capped at that field's
    // length.
    for (size_t i = 0; i < AddressFields.size(); ++i) {
        const AddressField& f = AddressFields[i];
        m_address[i] = new QLineEdit(store::rightTrimmed(rec.*f.field), group);
        m_address[i]->setObjectName(QString::fromLatin1(f.name));
        m_address[i]->setMaxLength(f.length);
        form->addRow(TranslateOr(f.message, f.design), m_address[i]);
    }
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addStretch(1);
}

void MainPropertiesWindow::buildProtection(QWidget* page)
{
    const Sticky& rec = m_note.record();
    auto* group = new QGroupBox(TranslateOr(127, "Password Protection"), page);
    // These labels pass empty design text to TranslateOr.
    auto* about = plainLabel(TranslateOr(128, "") + QLatin1Char(' ') + TranslateOr(129, ""), group);
    about->setObjectName(QStringLiteral("PROMPT1"));
    about->setWordWrap(true);
    // The password is shown right-trimmed, but store writes the entry's text back untrimmed.
    m_password = new QLineEdit(store::rightTrimmed(rec.STOREDID), group);
    m_password->setObjectName(QStringLiteral("STOREDID"));
    m_password->setMaxLength(PasswordLength);
    // The password shows while it is being typed and is masked otherwise.
    m_password->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    auto* hintAbout =
        plainLabel(TranslateOr(131, "") + QLatin1Char(' ') + TranslateOr(132, ""), group);
    hintAbout->setObjectName(QStringLiteral("PROMPT4"));
    hintAbout->setWordWrap(true);
    m_hint = new QLineEdit(store::rightTrimmed(rec.STOREDHINT), group);
    m_hint->setObjectName(QStringLiteral("STOREDHINT"));
    m_hint->setMaxLength(HintLength);

    auto* grid = new QGridLayout(group);
    grid->addWidget(about, 0, 0, 1, 2);
    grid->addWidget(plainLabel(TranslateOr(130, "Password:"), group), 1, 0);
    grid->addWidget(m_password, 1, 1);
    grid->addWidget(hintAbout, 2, 0, 1, 2);
    grid->addWidget(plainLabel(TranslateOr(133, "Password Hint:"), group), 3, 0);
    grid->addWidget(m_hint, 3, 1);
    grid->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addStretch(1);
}

void MainPropertiesWindow::buildTabs(QWidget* page)
{
    m_tabList = new QTreeWidget(page);
    m_tabList->setObjectName(QStringLiteral("LIST2"));
    m_tabList->setColumnCount(3);
    m_tabList->setHeaderLabels(
        {TranslateOr(285, "No."), TranslateOr(288, "Tab Name"), TranslateOr(287, "Deleted")});
    m_tabList->setRootIsDecorated(false);
    m_tabList->setUniformRowHeights(true);
    m_tabList->setAllColumnsShowFocus(true);
    m_tabList->setSelectionMode(QAbstractItemView::SingleSelection);
    setFontSize(m_tabList, 11);
    const platform::DialogUnits du(m_tabList->font());
    m_tabList->header()->setStretchLastSection(false);
    m_tabList->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_tabList->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_tabList->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    // renameTab ignores the clicked item and works on the current one, which a double-click has
    // just set.
    connect(m_tabList, &QTreeWidget::itemDoubleClicked, this, &MainPropertiesWindow::renameTab);
    // Keys on the list are handled in eventFilter.
    m_tabList->installEventFilter(this);

    auto* up = iconButton("arrowu.ico", "BUTTON1", QString(), page);
    auto* down = iconButton("arrowd.ico", "BUTTON2", QString(), page);
    auto* rename = new QPushButton(TranslateOr(226, "Change"), page);
    rename->setObjectName(QStringLiteral("CHANGETAB"));
    auto* mark = new QPushButton(TranslateOr(227, "Delete"), page);
    mark->setObjectName(QStringLiteral("DELETETAB"));
    for (QPushButton* b : {rename, mark})
        b->setAutoDefault(false);
    connect(up, &QToolButton::clicked, this, &MainPropertiesWindow::moveTabUp);
    connect(down, &QToolButton::clicked, this, &MainPropertiesWindow::moveTabDown);
    connect(rename, &QPushButton::clicked, this, &MainPropertiesWindow::renameTab);
    connect(mark, &QPushButton::clicked, this, &MainPropertiesWindow::markTab);

    auto* side = new QVBoxLayout;
    side->addWidget(up);
    side->addWidget(down);
    side->addSpacing(du.y(6));
    side->addWidget(rename);
    side->addWidget(mark);
    side->addStretch(1);
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(m_tabList, 1);
    layout->addLayout(side);
    // The list opens with its first row selected, if there is one.
    fillTabList(0);
}

// Keys on the tab list: F2 renames, Delete marks, Alt+Up and Alt+Down move.
bool MainPropertiesWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tabList && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Modifiers must match exactly, so Ctrl+Alt+Up or Shift+F2 fall through to the base
        // filter.
        const bool alt = key->modifiers() == Qt::AltModifier;
        const bool plain = key->modifiers() == Qt::NoModifier;
        if (plain && key->key() == Qt::Key_F2)
            renameTab();
        else if (plain && key->key() == Qt::Key_Delete)
            markTab();
        else if (alt && key->key() == Qt::Key_Up)
            moveTabUp();
        else if (alt && key->key() == Qt::Key_Down)
            moveTabDown();
        else
            return QDialog::eventFilter(watched, event);
        // Handled keys are consumed so the list does not also act on them.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void MainPropertiesWindow::fillTabList(int selectRow)
{
    // The list is rebuilt in full from m_tabs after every change; each row shows the tab's number,
    // name and deleted mark.
    m_tabList->clear();
    QList<QTreeWidgetItem*> items;
    for (const NoteTab& tab : m_tabs.tabs()) {
        auto* item = new QTreeWidgetItem({QString::number(tab.number), tab.name, tab.deletedMark});
        item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
        item->setToolTip(1, platform::plainTip(tab.name));
        items << item;
    }
    m_tabList->addTopLevelItems(items);
    // A row outside the list, such as -1 or one past the end, leaves nothing selected.
    if (selectRow >= 0 && selectRow < items.size()) {
        m_tabList->setCurrentItem(items.at(selectRow));
        items.at(selectRow)->setSelected(true);
    }
}

int MainPropertiesWindow::selectedTabRow() const
{
    QTreeWidgetItem* item = m_tabList->currentItem();
    // -1 when no row is current; callers check or pass it on to m_tabs.
    return item ? m_tabList->indexOfTopLevelItem(item) : -1;
}

void MainPropertiesWindow::selectColour(int n)
{
    // Numbers outside 1 to 7 leave the selection unchanged.
    if (n < 1 || n > 7)
        return;
    m_colour = n;
    // Every swatch repaints so the old choice loses its black edge and the new one gains it.
    for (ColourSwatch* s : m_swatches)
        s->update();
}

void MainPropertiesWindow::setAlarm(StdDateTime alarm)
{
    // Only the entries change; the record gets the alarm when accept reads them back.
    m_date->setText(pictures::format(DatePicture, alarm.date));
    m_time->setText(pictures::format(TimePicture, alarm.time));
}

void MainPropertiesWindow::pickAlarmDate()
{
    // Text that cannot be read goes to the picker as 0; if the window is gone when the picker
    // returns, self is null and nothing is touched.
    const qint32 shown = qint32(pictures::deformat(DatePicture, m_date->text()).value_or(0));
    QPointer<MainPropertiesWindow> self(this);
    const qint32 chosen = DatePicker(shown, QStringLiteral("Select Date"), this);
    // Picking the date already shown leaves the entry's text as typed.
    if (self && chosen != shown)
        m_date->setText(pictures::format(DatePicture, chosen));
}

void MainPropertiesWindow::alarmTomorrow()
{
    const StdDateTime now = platform::Clock::stamp();
    // The alarm keeps the current time of day, one day ahead.
    setAlarm({StdDate::addDays(now.date, 1), now.time});
}

void MainPropertiesWindow::alarmInAWeek()
{
    const StdDateTime now = platform::Clock::stamp();
    setAlarm({StdDate::addDays(now.date, 7), now.time});
}

void MainPropertiesWindow::alarmInAMonth()
{
    const StdDateTime now = platform::Clock::stamp();
    // sameDayNextMonth gives the date one month on, keeping the current time.
    setAlarm({sameDayNextMonth(now.date), now.time});
}

void MainPropertiesWindow::clearAlarm()
{
    // Writes a default-built date and time into both entries.
    setAlarm({});
}

QMenu* MainPropertiesWindow::quickSettingsMenu(QWidget* parent) const
{
    // Entry choice - 1 holds the text for choice number choice; a separator goes before the
    // QuickAlarmOnePm entry, and each entry is enabled by quickAlarmEnabled for the current clock
    // time.
    static const std::array<std::pair<int, const char*>, QuickAlarmCount> Entries{{
        {134, "In 1 Hour"},
        {135, "In 2 Hours"},
        {136, "In 3 Hours"},
        {137, "In 4 Hours"},
        {138, "In 5 Hours"},
        {139, "Today at 1:00 PM"},
        {140, "Tomorrow at 9:00 AM"},
        {141, "In One Week"},
    }};
    auto* menu = new QMenu(parent);
    const qint32 clock = platform::Clock::clockTime();
    for (int choice = 1; choice <= QuickAlarmCount; ++choice) {
        if (choice == QuickAlarmOnePm)
            menu->addSeparator();
        const auto& [message, design] = Entries[size_t(choice - 1)];
        QAction* action = menu->addAction(TranslateOr(message, design));
        action->setData(choice);
        action->setEnabled(quickAlarmEnabled(choice, clock));
    }
    return menu;
}

void MainPropertiesWindow::applyQuickSetting(int choice)
{
    // Checked again because the clock may have moved on while the menu was open; a choice that has
    // become unavailable does nothing.
    if (!quickAlarmEnabled(choice, platform::Clock::clockTime()))
        return;
    const StdDateTime alarm = quickAlarm(choice, platform::Clock::stamp());
    // A result with no date leaves the entries as they were.
    if (alarm.date != StdDate::None)
        setAlarm(alarm);
}

void MainPropertiesWindow::chooseSound()
{
    platform::Dialogs::FileRequest ask;
    ask.title = QStringLiteral("Select Sound File when Opening Note");
    ask.filters = {{QStringLiteral("WAV Files"), QStringLiteral("*.wav")}};
    // The file dialog starts in the program's sounds folder when it exists, else in the start
    // directory itself.
    const QString shipped =
        QDir(ProgramState::instance().StartDirectory).filePath(QStringLiteral("sounds"));
    ask.directory = QDir(shipped).exists() ? shipped : ProgramState::instance().StartDirectory;
    QPointer<MainPropertiesWindow> self(this);
    const QString chosen = platform::Dialogs::instance().openFileName(ask);
    // The window may be gone when the file dialog returns; then nothing more is done.
    if (!self)
        return;
    // An empty result (the dialog cancelled) skips this check and clears the sound below.
    if (!chosen.isEmpty() && !soundPathStorable(chosen)) {
        // The note's text keeps the path in a header that cannot hold this
        // one: the sound stays as it was.
        platform::Dialogs::instance().messageBox(
            QStringLiteral("This sound file cannot be kept with the note: its path is longer "
                           "than 255 characters or holds \"]\", a line break or characters "
                           "that are not UTF-8.|Rename or move the file and choose it again."),
            TranslateOr(103, "Note Properties"), platform::Dialogs::Icon::Exclamation,
            platform::Dialogs::Ok, platform::Dialogs::Ok);
        return;
    }
    m_sound = chosen; // cancelling the dialog leaves the note without a sound
    m_soundButton->setToolTip(
        platform::plainTip(m_sound.isEmpty() ? QStringLiteral("Sound") : m_sound));
    update();
}

// The list is rebuilt, with the selection following the tab, only when m_tabs.move reports that it
// moved.
void MainPropertiesWindow::moveTabUp()
{
    const int row = selectedTabRow();
    if (m_tabs.move(row, -1))
        fillTabList(row - 1);
}

void MainPropertiesWindow::moveTabDown()
{
    const int row = selectedTabRow();
    if (m_tabs.move(row, +1))
        fillTabList(row + 1);
}

void MainPropertiesWindow::renameTab()
{
    const int row = selectedTabRow();
    // Nothing happens without a current row inside the tab list.
    if (row < 0 || row >= int(m_tabs.tabs().size()))
        return;
    QPointer<MainPropertiesWindow> self(this);
    // MainPropertiesTab returns the new name, or empty text when none was given; the window is
    // checked first in case it went during that call.
    const QString name = MainPropertiesTab(2, m_tabs.tabs()[size_t(row)].name);
    if (!self || name.isEmpty())
        return;
    if (m_tabs.rename(row, name)) {
        // The program is marked changed when a rename succeeds, before OK or Cancel is chosen.
        ProgramState::instance().NotesChanged = 1;
        fillTabList(row);
    }
}

void MainPropertiesWindow::markTab()
{
    const int row = selectedTabRow();
    if (row < 0 || row >= int(m_tabs.tabs().size()))
        return;
    // The translated "Deleted" text is what toggleMark uses as the mark shown in the third column.
    m_tabs.toggleMark(row, TranslateOr(287, "Deleted"));
    // The program is marked changed as soon as a mark toggles.
    ProgramState::instance().NotesChanged = 1;
    fillTabList(row);
}

bool MainPropertiesWindow::readAlarm(qint32* date, qint32* time)
{
    // Reports the unreadable entry, switches to the General page, and focuses and selects that
    // entry so it can be retyped; it always returns false.
    const auto refuse = [this](QLineEdit* entry, const char* what) {
        platform::Dialogs::instance().messageBox(
            QString::fromUtf8(what) + QStringLiteral(" \"") + entry->text() +
                QStringLiteral("\" cannot be read."),
            TranslateOr(114, "Note Alarm"), platform::Dialogs::Icon::Exclamation,
            platform::Dialogs::Ok, platform::Dialogs::Ok);
        m_sheet->setCurrentIndex(0);
        entry->setFocus();
        entry->selectAll();
        return false;
    };
    const std::optional<qint64> d = pictures::deformat(DatePicture, m_date->text());
    // The empty date StdDate::None is accepted as no alarm; any other value must be a valid date.
    // The date is checked before the time, so only the first bad entry is reported.
    if (!d || (*d != StdDate::None && !StdDate::isValid(*d)))
        return refuse(m_date, "The alarm date");
    const std::optional<qint64> t = pictures::deformat(TimePicture, m_time->text());
    if (!t || (*t != StdTime::None && !StdTime::isValid(*t)))
        return refuse(m_time, "The alarm time");
    *date = qint32(*d);
    *time = qint32(*t);
    return true;
}

void MainPropertiesWindow::accept()
{
    // These stay untouched when readAlarm refuses, and accept then returns with the window still
    // open.
    qint32 date = 0;
    qint32 time = 0;
    if (!readAlarm(&date, &time))
        return;
    // store runs before the alarm fields are set; QDialog::accept then reaches done, where
    // m_stored keeps store from running a second time.
    store(true);
    Sticky& rec = m_note.record();
    rec.WARNDATE = date;
    rec.WARNTIME = time;
    QDialog::accept();
}

void MainPropertiesWindow::done(int result)
{
    // However the window ends (Escape, the close box, the note closing
    // down) it ends as Cancel unless OK got here first.
    if (!m_stored)
        store(false);
    QDialog::done(result);
}

void MainPropertiesWindow::store(bool ok)
{
    // The first call, from accept or done, decides whether the write happens with ok true or
    // false.
    if (m_stored)
        return;
    m_stored = true;
    Sticky& rec = m_note.record();
    rec.TITLEBAR = store::rightTrimmed(m_title->text());
    // The typed folder and the stored subject are compared with both ends trimmed and case kept:
    // "Work " matches "Work", but "work" goes through chooseFolder.
    const QString typed = m_folder->currentText().trimmed();
    if (typed.compare(store::rightTrimmed(rec.SUBJECT).trimmed(), Qt::CaseSensitive) != 0) {
        const FolderChoice folder = chooseFolder(m_note.dataDirectory(), rec.ENTRYPER, typed);
        // On an error the subject keeps its old value and the error text is shown.
        if (folder.rc == store::NoError)
            rec.SUBJECT = folder.subject;
        else
            platform::Dialogs::instance().generalError(
                TranslateOr(13, "Error"),
                TranslateOr(14, "Error:") + QLatin1Char(' ') + store::storeErrorText(folder.rc),
                TranslateOr(103, "Note Properties"));
    }
    rec.USECOLOR = quint8(m_colour);
    for (size_t i = 0; i < AddressFields.size(); ++i)
        rec.*AddressFields[i].field = store::rightTrimmed(m_address[i]->text());
    // The password is stored exactly as typed, trailing spaces included.
    rec.STOREDID = m_password->text();
    rec.STOREDHINT = store::rightTrimmed(m_hint->text());
    m_note.setOpenSound(m_sound);
    // The tabs are replaced on both paths, with m_tabs building its result from the ok flag.
    m_note.replaceTabs(m_tabs.result(ok), m_tabs.resultCurrent());
    if (ok) {
        // The open rule and the program's changed flag are written only with OK; max guards the -1
        // index of an empty combo box.
        rec.SKIPONOPEN = quint8(std::max(0, m_open->currentIndex()));
        ProgramState::instance().NotesChanged = 1;
    }
}

void MainProperties(NoteDocument& note, QWidget* parent)
{
    (void)platform::runInItsPlace(new MainPropertiesWindow(note, parent));
}

} // namespace pinwell::notes
