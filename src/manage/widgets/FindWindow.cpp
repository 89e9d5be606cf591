/*
 * Shows the modal Find dialog and keeps its values in ProgramState. The combo box lists the find
 * history read from settings, and every edit of the text or the check box is written straight to
 * FindWhat or MatchCase. Find stores the history together with the current text before accepting.
 * runFindWindow restores the window's place, runs it, saves the place again and reports whether
 * Find ended it. Once the dialog has been active, losing activation to anything but its own drop
 * list closes it as if cancelled.
 */
#include "manage/widgets/FindWindow.h"

#include "core/ProgramState.h"
#include "manage/FindHistory.h"
#include "platform/WindowActivation.h"
#include "platform/store/Utf8Cut.h"
#include "platform/widgets/DialogUnits.h"
#include "platform/widgets/Pictures.h"
#include "platform/widgets/WindowPositionStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace pinwell::manage {

namespace {

constexpr int FindLength = 35;
const QString WindowName = QStringLiteral("FindWindow");

// Cut to the same 35 characters the line edit allows, so FindWhat and the listed entries written
// here hold no more than can be typed.
QString fitted(const QString& s)
{
    return store::cutToCharacters(s, FindLength);
}

} // namespace

FindWindow::FindWindow(platform::SettingsStore& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings)
{
    setObjectName(WindowName);
    setWindowTitle(TranslateOr(50, "Find Notes"));
    ProgramState& state = ProgramState::instance();

    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("IMAGE1"));
    const QIcon icon = platform::picture(QStringLiteral("ctfind.ico"));
    if (!icon.isNull())
        image->setPixmap(icon.pixmap(32));

    m_prompt = new QLabel(TranslateOr(51, "Text to Find:"), this);
    m_prompt->setObjectName(QStringLiteral("PROMPT"));
    m_prompt->setTextFormat(Qt::PlainText);

    m_entry = new QComboBox(this);
    m_entry->setObjectName(QStringLiteral("FINDWHAT"));
    m_entry->setEditable(true);
    // The list is the history as read; a search adds nothing to it here.
    m_entry->setInsertPolicy(QComboBox::NoInsert);
    m_entry->setDuplicatesEnabled(true);
    m_entry->lineEdit()->setMaxLength(FindLength);
    m_prompt->setBuddy(m_entry);

    // A blank text takes the last one searched: the first entry of the history.
    QString findWhat = fitted(state.FindWhat);
    for (const QString& entry : readFindHistory(settings)) {
        m_entry->addItem(fitted(entry));
        // The first history entry that is not blank after trimming is taken; a blank entry leaves
        // findWhat blank, so the next one is tried.
        if (findWhat.trimmed().isEmpty())
            findWhat = fitted(entry);
    }
    state.FindWhat = findWhat;
    m_entry->setEditText(findWhat);

    m_matchCase = new QCheckBox(TranslateOr(52, "Match Case"), this);
    m_matchCase->setObjectName(QStringLiteral("MATCHCASE"));
    m_matchCase->setChecked(state.MatchCase != 0);

    m_find = new QPushButton(TranslateOr(53, "Find"), this);
    m_find->setObjectName(QStringLiteral("OK"));
    m_find->setDefault(true);
    m_cancel = new QPushButton(TranslateOr(5, "Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("CANCEL"));
    m_cancel->setAutoDefault(false);
    m_clearList = new QPushButton(TranslateOr(215, "Clear List"), this);
    m_clearList->setObjectName(QStringLiteral("CLEARLIST"));
    m_clearList->setAutoDefault(false);

    connect(m_entry, &QComboBox::editTextChanged, this,
            [](const QString& typed) { ProgramState::instance().FindWhat = fitted(typed); });
    connect(m_matchCase, &QCheckBox::toggled, this,
            [](bool on) { ProgramState::instance().MatchCase = on ? 1 : 0; });
    // An editable combo box keeps Enter and Escape to itself: they mean Find
    // and Cancel here, as in any dialog.
    connect(m_entry->lineEdit(), &QLineEdit::returnPressed, this, &FindWindow::pressFind);
    // The filter catches Escape on the combo box (see eventFilter); Enter arrives through
    // returnPressed.
    m_entry->installEventFilter(this);
    connect(m_find, &QPushButton::clicked, this, &FindWindow::pressFind);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_clearList, &QPushButton::clicked, this, &FindWindow::clearList);

    const platform::DialogUnits units(font());
    auto* fields = new QGridLayout;
    fields->addWidget(image, 0, 0, 2, 1, Qt::AlignTop);
    fields->addWidget(m_prompt, 0, 1);
    fields->addWidget(m_entry, 0, 2);
    fields->addWidget(m_matchCase, 1, 2);
    fields->setColumnStretch(2, 1);
    fields->setColumnMinimumWidth(0, units.x(24));
    m_entry->setMinimumWidth(units.x(140));
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_find);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_clearList);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addSpacing(units.x(6));
    layout->addLayout(buttons);
    // A small form: its size follows its contents.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_entry->lineEdit()->selectAll();
    m_entry->setFocus();
}

void FindWindow::pressFind()
{
    QStringList history;
    // Under NoInsert the items are still the history as it was read, or nothing after Clear List.
    // They go to storeFindHistory with the current text.
    for (int i = 0; i < m_entry->count(); ++i)
        history << m_entry->itemText(i);
    ProgramState::instance().FindWhat = fitted(m_entry->currentText());
    storeFindHistory(m_settings, ProgramState::instance().FindWhat, history);
    // Only Find sets this, so Cancel, Escape and the close on losing focus all make runFindWindow
    // return 0.
    m_found = true;
    accept();
}

void FindWindow::clearList()
{
    clearFindHistory(m_settings);
    // The list, the edit text and FindWhat are all emptied, so no earlier search stays on show or
    // is taken as the text to find.
    m_entry->clear();
    m_entry->clearEditText();
    ProgramState::instance().FindWhat.clear();
    m_entry->setFocus();
}

bool FindWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Escape is handled here only when it reaches the combo box itself; every other event goes on
    // to the base filter.
    if (watched == m_entry && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void FindWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Called up by a hot key or the tray, the program is not the active one:
    // ask the window manager as a pager would, so the text can be typed at once.
    QTimer::singleShot(0, this, [this] {
        raise();
        activateWindow();
        if (!isActiveWindow())
            platform::windowActivation().activate(quint64(winId()));
    });
}

void FindWindow::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    // Until the dialog has been active once, losing activation does not close it.
    if (isActiveWindow()) {
        m_wasActive = true;
        return;
    }
    // Let the focus settle first: the drop list opening takes it for a moment.
    if (m_wasActive)
        QTimer::singleShot(0, this, &FindWindow::closeUnlessActive);
}

bool FindWindow::ownPopupIsOpen() const
{
    // A popup counts as the dialog's own when this dialog is among its parents.
    for (const QWidget* w = QApplication::activePopupWidget(); w; w = w->parentWidget())
        if (w == this)
            return true;
    return false;
}

void FindWindow::closeUnlessActive()
{
    // Checked again after the deferral: the dialog is cancelled only if it is visible, still
    // inactive and has no popup of its own open.
    if (isVisible() && !isActiveWindow() && !ownPopupIsOpen())
        reject();
}

int runFindWindow(platform::SettingsStore& settings, QWidget* parent)
{
    FindWindow window(settings, parent);
    platform::WindowPositionStore positions(settings);
    positions.fetch(WindowName, &window);
    window.exec();
    // Saved after exec however the dialog ended, so its place is kept after Cancel too.
    positions.update(WindowName, &window);
    return window.found() ? 1 : 0;
}

} // namespace pinwell::manage
