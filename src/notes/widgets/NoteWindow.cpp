/*
 * The window of one note. It builds a toolbar and a text box, and adds an alarm banner and a tab
 * bar below or above the text only when they are first needed. open() opens the notes file, takes
 * the one-window lock and reads or creates the record, then places the window and either asks for
 * a password or finishes opening at once. Tab switches store the box's text into the current tab
 * before loading the next, and m_updatingText keeps the box's own change signals from counting as
 * edits while the window fills it. Each edit marks the note dirty and starts a save timer; save()
 * pushes the text and the window's geometry into the record before writing it.
 */
#include "notes/widgets/NoteWindow.h"

#include "core/NoteKey.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "notes/NoteEditing.h"
#include "notes/NotePlacement.h"
#include "notes/widgets/GetPasswordWindow.h"
#include "notes/widgets/NoteTextBox.h"
#include "notes/widgets/NoteWindowLock.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/EventSound.h"
#include "platform/WindowRegistry.h"
#include "platform/settings/SettingsStore.h"
#include "platform/widgets/ColorValue.h"
#include "platform/widgets/DialogUnits.h"
#include "platform/widgets/Pictures.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QTimerEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace pinwell {

namespace {
constexpr int SaveAfterMs = 12000; // 600 double ticks of the historic 10 ms timer
constexpr int FlashHalfMs = 150;

platform::SettingsStore& userSettings()
{
    return platform::SettingsStore::user();
}

} // namespace

// The document is opened on the program's data directory. Because of WA_DeleteOnClose, closing the
// window deletes it and runs the destructor.
NoteWindow::NoteWindow(NoteMode mode, const NoteArgument& argument, notes::NoteServices services,
                       QWidget* parent)
    : QWidget(parent, Qt::Window), m_mode(mode), m_argument(argument),
      m_services(std::move(services)), m_doc(ProgramState::instance().DataDirectory)
{
    setObjectName(QStringLiteral("Main"));
    setAttribute(Qt::WA_DeleteOnClose);
    buildControls();
}

NoteWindow::~NoteWindow()
{
    // A window id exists only once the window was registered, in askPassword or finishOpening. It
    // is then taken out of the registry and out of the list of notes still opening.
    if (m_windowId) {
        platform::WindowRegistry::instance().remove(m_windowId);
        ProgramState::instance().removeOpeningNote(m_windowId);
    }
}

QPlainTextEdit* NoteWindow::textBox() const
{
    return m_text;
}

void NoteWindow::buildControls()
{
    QFont base(QStringLiteral("Tahoma"));
    base.setPointSize(8);
    setFont(base);
    // Sizes below are in dialog units of this 8-point font, so they scale with the font.
    const platform::DialogUnits du(base);

    m_toolbar = new QWidget(this);
    // A narrow note cuts its toolbar off at the right rather than refusing
    // the size it is given (tiling makes notes 250 pixels wide).
    m_toolbar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* bar = new QHBoxLayout(m_toolbar);
    bar->setContentsMargins(1, 1, 1, 1);
    bar->setSpacing(1);
    // The table's order is the order of the ToolbarButton values, because index i becomes
    // ToolbarButton(i). A tip number of 0 gives a button no tooltip.
    const struct
    {
        const char* name;
        const char* icon;
        int tip;
        bool separatorAfter;
    } buttons[ToolbarButtonCount] = {
        {"BUTTON1", "Cut.ico", 0, false},           {"BUTTON1:2", "Copy.ico", 0, false},
        {"BUTTON1:3", "Paste.ico", 0, true},        {"BUTTON1:7", "RtfBullet.ico", 31, false},
        {"BUTTON1:9", "datestamp.ico", 32, true},   {"BUTTON1:4", "076.ICO", 34, false},
        {"BUTTON1:5", "jhtmlfontc.ico", 30, false}, {"BUTTON1:8", "change.ico", 36, true},
        {"BUTTON1:6", "emptytrash.ico", 6, true},   {"SAVEBUTTON:2", "sliver.ico", 0, false},
    };
    for (int i = 0; i < ToolbarButtonCount; ++i) {
        const auto& b = buttons[i];
        auto* button = new QToolButton(m_toolbar);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setIcon(platform::picture(QString::fromLatin1(b.icon)));
        button->setAutoRaise(true);
        button->setFixedSize(du.size(16, 13));
        // The text box keeps the keyboard: a click on a button must not take
        // the caret and the selection that the command works on.
        button->setFocusPolicy(Qt::NoFocus);
        if (b.tip)
            button->setToolTip(Translate(b.tip));
        const auto which = ToolbarButton(i);
        connect(button, &QToolButton::clicked, this, [this, which] { toolbarClicked(which); });
        m_buttons[size_t(i)] = button;
        bar->addWidget(button);
        if (b.separatorAfter) {
            auto* line = new QFrame(m_toolbar);
            line->setFrameShape(QFrame::VLine);
            line->setFixedHeight(du.y(12));
            bar->addWidget(line);
        }
    }
    // Only the menu button carries a text as well as its icon.
    m_buttons[MenuButton]->setText(QStringLiteral("Menu"));
    bar->addStretch(1);
    auto* underline = new QFrame(this);
    underline->setFrameShape(QFrame::HLine);
    // Palettes rather than style sheets: a style sheet makes every note a
    // style object of its own and costs each note time to polish.
    underline->setFrameShadow(QFrame::Plain);
    QPalette linePalette = underline->palette();
    linePalette.setColor(QPalette::WindowText, QColor(176, 196, 222));
    underline->setPalette(linePalette);

    m_text = new notes::NoteTextBox(this);
    m_text->setObjectName(QStringLiteral("NOTETEXT"));
    m_text->setFrameShape(QFrame::NoFrame);
    QFont textFont(QStringLiteral("Tahoma"));
    textFont.setPointSize(10);
    m_text->setFont(textFont);
    connect(m_text, &QPlainTextEdit::textChanged, this, &NoteWindow::textChanged);
    m_text->keyBefore = [this](QKeyEvent* e) { return keyBeforeTextBox(e); };
    m_text->keyAfter = [this](QKeyEvent* e) { return keyAfterTextBox(e); };
    m_text->contextMenu = [this](const QPoint& at) { return rightButton(at); };
    m_text->room = [this] { return m_doc.roomForCurrentTab(); };
    m_text->inputCut = [this](int leftOut) { inputCut(leftOut); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolbar);
    layout->addWidget(underline);
    // The alarm banner goes here, the tab bar below the text, when first
    // needed: most notes never have an alarm due or a second tab.
    layout->addWidget(m_text, 1);
    // The underline is a child of the window, not of the toolbar, so it is deleted explicitly when
    // the toolbar goes. Its object name lets updateBanner find it.
    connect(m_toolbar, &QObject::destroyed, underline, &QObject::deleteLater);
    underline->setObjectName(QStringLiteral("toolbarLine"));

    // The starting size in dialog units; placeWindow may replace it with the stored one.
    resize(du.size(183, 122));
    setWindowIcon(platform::picture(QStringLiteral("jotbox.ico")));
}

void NoteWindow::makeBanner()
{
    const platform::DialogUnits du(font());
    // The banner is made only when an alarm is due. Its events go to this window's eventFilter,
    // and it is inserted just above the text box.
    m_banner = new QLabel(this);
    m_banner->setCursor(Qt::PointingHandCursor);
    m_banner->setToolTip(QStringLiteral(" Click here to clear Note Alarm."));
    QFont bannerFont(QStringLiteral("Trebuchet MS"));
    bannerFont.setPointSize(8);
    bannerFont.setBold(true);
    m_banner->setFont(bannerFont);
    m_banner->setAutoFillBackground(true);
    QPalette bannerPalette = m_banner->palette();
    bannerPalette.setColor(QPalette::WindowText, Qt::white);
    bannerPalette.setColor(QPalette::Window, QColor(64, 64, 64));
    m_banner->setPalette(bannerPalette);
    m_banner->setFixedHeight(du.y(10));
    m_banner->installEventFilter(this);
    auto* box = static_cast<QVBoxLayout*>(layout());
    box->insertWidget(box->indexOf(m_text), m_banner);
}

void NoteWindow::makeTabBar()
{
    // Tabs sit below the text with their own widths. The bar is inserted just below the text box.
    m_tabBar = new QTabBar(this);
    m_tabBar->setShape(QTabBar::RoundedSouth);
    m_tabBar->setExpanding(false);
    m_tabBar->setDrawBase(false);
    connect(m_tabBar, &QTabBar::currentChanged, this, [this](int index) {
        // Changes made while the window fills the bar itself are ignored, so rebuilding the tabs
        // never stores the box's text into the wrong tab.
        if (m_updatingText || index < 0)
            return;
        // The order matters: the old tab keeps the box's text first, then the 1-based current tab
        // moves, and only then is the new tab's text loaded.
        storeCurrentTab();
        m_doc.setCurrentTab(index + 1);
        loadCurrentTab();
    });
    auto* box = static_cast<QVBoxLayout*>(layout());
    box->insertWidget(box->indexOf(m_text) + 1, m_tabBar);
}

// Returns Refused when the notes file will not open, another window holds the note, or the record
// cannot be read or made; Asking while a password prompt is up; Opened otherwise.
NoteWindow::Opening NoteWindow::open()
{
    ProgramState& state = ProgramState::instance();
    if (m_doc.open() != store::NoError) {
        m_lockedOut = true;
        return Opening::Refused;
    }
    // One window per note: when another has it, that one comes forward.
    m_noteLock = std::make_unique<notes::NoteWindowLock>(this);
    const bool existing = !m_argument.key.isNew();
    if (existing && !m_noteLock->take(state.DataDirectory, m_argument.key.toString())) {
        m_lockedOut = true;
        return Opening::Refused;
    }
    if (!readNote())
        return Opening::Refused;
    // A new note is locked only after its record exists, since its key is known only then; the
    // lock is released when the window reports it has closed.
    if (!existing)
        m_noteLock->take(state.DataDirectory, noteKey());
    connect(this, &NoteWindow::closed, this, [this] { m_noteLock.reset(); });

    // The small title bar keeps only the title and the close button.
    if (settings::readFlag(userSettings(), Setting::SmallTitleBar))
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint);
    m_hideToolbar = settings::readFlag(userSettings(), Setting::HideToolbar);
    // Placed first, so that a password prompt shows where the note will.
    placeWindow();

    // A non-blank stored password defers opening to the prompt's answer.
    if (!m_doc.record().STOREDID.trimmed().isEmpty()) {
        askPassword();
        return Opening::Asking;
    }
    finishOpening();
    return Opening::Opened;
}

void NoteWindow::askPassword()
{
    ProgramState& state = ProgramState::instance();
    // Until the password is given the window is not open: nothing is shown,
    // saved or heard, and a close-down ends it unopened.
    m_lockedOut = true;
    // The window is registered now, with the note listed as still opening, so the window is known
    // while the prompt waits.
    m_windowId = platform::WindowRegistry::instance().add(this);
    state.OpeningNotes.push_back({noteKey(), m_windowId});
    // The callback runs once, with the prompt's answer; the prompt handle is dropped first. An
    // answer of 1 that reads the record again finishes opening and emits opened().
    m_prompt = notes::GetPassword(m_doc.record(), *this, [this, &state](int answer) {
        m_prompt.clear();
        state.removeOpeningNote(m_windowId);
        // The record as it is now: the prompt may have waited for hours.
        if (answer == 1 && m_doc.read(m_argument.key) == store::NoError) {
            m_lockedOut = false;
            finishOpening();
            Q_EMIT opened();
            return;
        }
        if (answer == 1) { // the note went meanwhile
            close();
            return;
        }
        // Refused: a note that belongs to a window on the screen is left
        // alone until that window has gone, as when the user closes it, so
        // the attachment scan does not ask again every second and a half.
        const QString attachment = notes::attachmentText(m_doc.record().FILENAME);
        // The attachment is added to the dismissed list only once.
        if (!attachment.trimmed().isEmpty() && !state.DismissedAttachments.contains(attachment))
            state.DismissedAttachments << attachment;
        close();
    });
}

void NoteWindow::finishOpening()
{
    ProgramState& state = ProgramState::instance();
    // The stored text is kept as it was read, before openText takes the sound header off and
    // splits it into tabs.
    const QByteArray asRead = m_doc.record().NOTETEXT;
    openText();
    // Shown only the first time the program is used and only in an empty note: the body becomes
    // two translated messages joined by a blank line, and the flag is then set so that this never
    // happens again.
    if (!settings::readFlag(userSettings(), Setting::FirstTimeUse) && asRead.isEmpty()) {
        m_doc.setBody(Translate(41).toUtf8() + "\r\n\r\n" + Translate(42).toUtf8(),
                      TranslateOr(104, "Main"));
        showTabControls();
        loadCurrentTab();
        settings::writeFlag(userSettings(), Setting::FirstTimeUse, true);
    }
    if (const int length = notes::storedLength(asRead); length > notes::StoredTextLimit) {
        // Written elsewhere: it is not cut until it is saved, and the user
        // hears of it before that.
        QTimer::singleShot(0, this, [this, length] {
            m_text->showTip(QStringLiteral("This note holds %L1 characters, more than the %L2 a "
                                           "note keeps. When it is saved, the end of the tab "
                                           "you are in is left out.")
                                .arg(length)
                                .arg(notes::StoredTextLimit));
        });
    }

    // The id may already exist from askPassword; otherwise the window is registered here.
    if (!m_windowId)
        m_windowId = platform::WindowRegistry::instance().add(this);
    state.addOpenNote(noteKey(), m_windowId);
    // A folder set aside for the next note is used once and then cleared.
    if (!state.FolderForNextNote.trimmed().isEmpty()) {
        m_doc.record().SUBJECT = state.FolderForNextNote;
        state.FolderForNextNote.clear();
    }
    checkTimeSlipIcon();
    // A received note flashes on the flash timer, every FlashHalfMs, and from then on counts as a
    // normal note.
    if (m_mode == NoteMode::Received) {
        m_flashCount = 20;
        m_mode = NoteMode::Normal;
        m_flashTimer.start(FlashHalfMs, this);
    }
    for (const auto& [button, command] :
         {std::pair{PrintButton, notes::NoteCommand::Print},
          std::pair{PropertiesButton, notes::NoteCommand::Properties}})
        m_buttons[size_t(button)]->setEnabled(commandAvailable(command));
    applyLook();
    // Whatever opening itself changed (folder, welcome text, colour, title) does not count as an
    // edit.
    m_doc.setDirty(false);
}

bool NoteWindow::readNote()
{
    if (!m_argument.key.isNew()) {
        if (m_doc.read(m_argument.key) != store::NoError) {
            m_lockedOut = true;
            return false;
        }
        return true;
    }
    // A new note, filed under the user's first subject.
    if (const int added = m_doc.create(m_argument.key.per(), Translate(201),
                                       settings::readInt(userSettings(), Setting::DefaultColor));
        added != store::NoError) {
        // Without its record there is no note to show (a full or read-only
        // disk): the user learns why, rather than seeing nothing happen.
        platform::Dialogs::instance().generalError(
            QStringLiteral("No new note could be made: the notes file could not be written.\r\r"
                           "File: ") +
                m_doc.filePath(),
            store::storeErrorText(added), QStringLiteral("Pinwell"));
        m_lockedOut = true;
        return false;
    }
    m_autoTitle = settings::readFlag(userSettings(), Setting::AutoTitle);
    return true;
}

// Takes the sound header off the text and splits it into tabs, then shows
// it.
void NoteWindow::openText()
{
    // Tabs without a name get the translated default name.
    m_doc.loadText(TranslateOr(104, "Main"));
    presentText();
}

// Plays the opening sound and shows the text as read: on opening and again
// on Reload.
void NoteWindow::presentText()
{
    const ProgramState& state = ProgramState::instance();
    // Precedence of sounds: the note's own sound, which plays even with PlaySounds off; else the
    // alarm sound when the alarm is due; else the opening sound, only when PlaySounds is on.
    if (!m_doc.openSound().trimmed().isEmpty())
        playSound(m_doc.openSound().trimmed());
    else if (m_mode == NoteMode::AlarmDue)
        playSound(QDir(state.StartDirectory).filePath(QStringLiteral("sounds/alarm.wav")));
    else if (state.PlaySounds)
        playSound(QDir(state.StartDirectory).filePath(QStringLiteral("sounds/opennote.wav")));
    updateBanner();
    showTabControls();
    loadCurrentTab();
}

void NoteWindow::placeWindow()
{
    const platform::DialogUnits du(font());
    const int adjustDown = ProgramState::instance().NoteAdjustDown;
    // A geometry stored in FILENAME wins and is placed among the screens for the current size.
    // Without one, a positive cascade number sets the position in dialog units. Otherwise the
    // window stays where it is.
    if (const auto stored = notes::storedGeometry(m_doc.record().FILENAME)) {
        // Against the whole desktop: a note left on another monitor opens there.
        QList<QRect> screens;
        for (const QScreen* screen : QGuiApplication::screens())
            screens << screen->geometry();
        if (const auto placed = notes::placeOnScreens(*stored, screens, size(), adjustDown)) {
            move(placed->topLeft());
            resize(placed->size());
        }
    } else if (m_argument.cascade > 0) {
        const QPoint p = notes::cascadePosition(m_argument.cascade, adjustDown);
        move(du.x(p.x()), du.y(p.y()));
    }
}

void NoteWindow::showTabControls()
{
    const std::vector<notes::NoteTab>& tabs = m_doc.tabs();
    // The bar is made only once there are two tabs. Once made it is kept and hidden whenever fewer
    // than two remain.
    if (!m_tabBar && tabs.size() < 2)
        return; // one tab shows no bar
    if (!m_tabBar)
        makeTabBar();
    m_updatingText = true;
    while (m_tabBar->count() > 0)
        m_tabBar->removeTab(0);
    // Tabs beyond MaxTabs get no entry on the bar.
    const int shown = std::min<int>(int(tabs.size()), notes::MaxTabs);
    for (int n = 1; n <= shown; ++n)
        m_tabBar->addTab(tabs[size_t(n - 1)].name);
    m_tabBar->setVisible(tabs.size() >= 2);
    m_updatingText = false;
}

void NoteWindow::loadCurrentTab()
{
    // The current tab is 1-based, so the bar's index and the vector's index are one less.
    const int current = m_doc.currentTab();
    m_updatingText = true;
    if (m_tabBar) {
        m_tabBar->setCurrentIndex(current - 1);
        m_tabBar->setVisible(m_doc.tabs().size() >= 2);
    }
    // setPlainText fires textChanged, which m_updatingText turns into a no-op. The caret then goes
    // to the end and the box takes the keyboard.
    m_text->setPlainText(m_doc.tabs()[size_t(current - 1)].text);
    m_text->moveCursor(QTextCursor::End);
    m_updatingText = false;
    m_text->setFocus();
}

void NoteWindow::storeCurrentTab()
{
    // Leaving a tab ends any bullet list and any automatic titling.
    m_bulletMode = 0;
    m_autoTitle = false;
    pushText();
}

void NoteWindow::pushText()
{
    m_doc.setCurrentText(m_text->toPlainText());
}

int NoteWindow::save()
{
    // A window that never opened, or is still waiting for its password, writes nothing and reports
    // success.
    if (m_lockedOut)
        return store::NoError;
    // Closing is the user leaving the tab; a periodic save is not, and
    // typing goes on as before.
    if (m_closing)
        storeCurrentTab();
    else
        pushText();
    Sticky& rec = m_doc.record();
    const QString attachment = notes::attachmentText(rec.FILENAME);
    // FILENAME is rebuilt from the window's place and size, or with no geometry while minimized,
    // and keeps its attachment part.
    rec.FILENAME = notes::packFileName(
        isMinimized() ? std::nullopt : std::optional<QRect>(QRect(pos(), size())), attachment);
    const notes::NoteDocument::SaveResult result = m_doc.save();
    // When both sides' changes were kept, the tabs are shown again from the merged document.
    if (result.keptBoth)
        showKeptBoth(*result.keptBoth);
    return result.rc;
}

void NoteWindow::showKeptBoth(const notes::NoteDocument::KeptBoth& kept)
{
    showTabControls();
    loadCurrentTab();
    const QString text = notes::NoteDocument::keptBothMessage(kept);
    // During close-down, or when there is nothing to say, the tabs are refreshed but no message is
    // shown.
    if (ProgramState::instance().ShuttingDown || text.isEmpty())
        return;
    platform::Dialogs::instance().messageBox(text, QStringLiteral("Pinwell"),
                                             platform::Dialogs::Icon::Information,
                                             platform::Dialogs::Ok, platform::Dialogs::Ok);
}

// The text box refused typing or cut a paste: said once per note.
void NoteWindow::inputCut(int leftOut)
{
    if (m_fullTipShown)
        return;
    // The flag belongs to the window, so later cuts in the same window pass silently. With leftOut
    // 1 the tip says "1 character was"; with 5 it says "5 characters were".
    m_fullTipShown = true;
    const QString lost = leftOut == 1 ? QStringLiteral("1 character was")
                                      : QStringLiteral("%L1 characters were").arg(leftOut);
    m_text->showTip(QStringLiteral("This note is full: it keeps %L1 characters, so %2 left out.")
                        .arg(notes::StoredTextLimit)
                        .arg(lost));
}

// What of the clipboard fits below the note's text (the Append Clipboard
// command is a paste too).
QString NoteWindow::fitAppended(const QString& clipboard)
{
    const QString box = m_text->toPlainText();
    QString clip = clipboard;
    clip.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    clip.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Room is what the note allows, less what the box's text would cost with an empty clip
    // appended. With room 100 and that cost 90, only 10 stored characters of the clip are kept.
    const int room = m_text->room() - notes::storedLength(notes::appendClipboard(box, QString()));
    const QString kept = notes::cutToStoredLength(clip, room);
    if (const int leftOut = notes::storedLength(clip) - notes::storedLength(kept); leftOut > 0)
        inputCut(leftOut);
    return kept;
}

void NoteWindow::applyLook()
{
    const ProgramState& state = ProgramState::instance();
    Sticky& rec = m_doc.record();
    // A colour number outside 1 to 7 becomes 1 before it is used; while a flash is on, the flash
    // colour replaces it.
    if (rec.USECOLOR < 1 || rec.USECOLOR > 7)
        rec.USECOLOR = 1;
    const QColor background = platform::colorFromValue(
        m_flashOn ? notes::flashColor() : notes::noteColor(rec.USECOLOR, state.CustomColors));
    QPalette pal = m_text->palette();
    pal.setColor(QPalette::Base, background);
    pal.setColor(QPalette::Window, background);

    const FontSetting font = FontSetting::read(userSettings());
    // The user's font replaces the box's only when one is set. The size is used only when
    // positive, the weight is clamped to 100-900, and the font's colour paints the text.
    if (font.isSet()) {
        QFont f(font.face);
        if (font.size > 0)
            f.setPointSize(font.size);
        if (font.weight() > 0)
            f.setWeight(QFont::Weight(std::clamp(font.weight(), 100, 900)));
        f.setItalic(font.italic());
        f.setUnderline(font.underline());
        f.setStrikeOut(font.strikeOut());
        m_text->setFont(f);
        pal.setColor(QPalette::Text, platform::colorFromValue(font.color));
    }
    m_text->setPalette(pal);
    // The window takes the same palette as the box, so the area around the text shares the note's
    // colour.
    setPalette(pal);

    // A blank title is replaced with a translated default before the window title is built.
    if (rec.TITLEBAR.trimmed().isEmpty())
        rec.TITLEBAR = Translate(10);
    setWindowTitle(notes::windowTitle(rec));
}

void NoteWindow::checkTimeSlipIcon()
{
    // m_iconState tracks the running-slip icon, so the plain icon is put back only when the slip
    // stops.
    if (m_doc.hasRunningTimeSlip()) {
        setWindowIcon(platform::picture(QStringLiteral("jotbox4.ico")));
        m_iconState = true;
    } else if (m_iconState) {
        setWindowIcon(platform::picture(QStringLiteral("jotbox.ico")));
        m_iconState = false;
    }
}

void NoteWindow::updateBanner()
{
    if (m_mode == NoteMode::AlarmDue && !m_banner)
        makeBanner();
    if (m_banner) {
        m_banner->setText(QStringLiteral("  ") + Translate(9));
        m_banner->setVisible(m_mode == NoteMode::AlarmDue);
    }
    // The toolbar and its underline are shown or hidden together, according to the setting.
    m_toolbar->setVisible(!m_hideToolbar);
    if (QWidget* line = findChild<QWidget*>(QStringLiteral("toolbarLine")))
        line->setVisible(!m_hideToolbar);
}

void NoteWindow::textChanged()
{
    // Text loaded by the window is not an edit. Any other change marks the note dirty, but titles
    // and bullets follow the text only while the box has the keyboard, with automatic titling
    // taking precedence.
    if (m_updatingText)
        return;
    markDirty();
    if (!m_text->hasFocus())
        return;
    if (m_autoTitle)
        autoTitleFromText();
    else if (m_bulletMode == 1)
        bulletOnNewLine();
}

// Any change the user makes: the periodic save writes the note at most
// SaveAfterMs later.
void NoteWindow::markDirty()
{
    m_doc.setDirty(true);
    // The timer starts only if it is not already running, so typing does not push the save back:
    // the note is written at most SaveAfterMs after the first unsaved change.
    if (!m_saveTimer.isActive())
        m_saveTimer.start(SaveAfterMs, this);
}

void NoteWindow::autoTitleFromText()
{
    const QString text = m_text->toPlainText();
    if (text.isEmpty()) {
        m_doc.record().TITLEBAR = Translate(201);
    } else {
        // The title is the first 35 characters up to the first line end. For "Shopping\nmilk" it
        // becomes "Shopping", and titling then stops for good.
        QString title = text.left(35);
        const qsizetype cr = title.indexOf(QLatin1Char('\n'));
        if (cr >= 0) {
            title = title.left(cr);
            m_autoTitle = false;
        }
        m_doc.record().TITLEBAR = title;
    }
    // The window title is set to the bare title here, not through notes::windowTitle as in
    // applyLook.
    setWindowTitle(m_doc.record().TITLEBAR);
}

void NoteWindow::bulletOnNewLine()
{
    const QString text = m_text->toPlainText();
    const qsizetype end = notes::rightTrimmed(text).size();
    // Acts only when the last character before what rightTrimmed drops is a line end, that is,
    // just after Enter at the end of the text.
    if (end == 0 || text.at(end - 1) != QLatin1Char('\n'))
        return;
    const QString emptyBullet = notes::BulletText + QLatin1Char('\n');
    if (end > 2 && text.left(end).endsWith(emptyBullet)) {
        // Enter on an empty bullet line ends the list.
        m_bulletMode = notes::BulletOff;
        // The empty bullet line is removed and two line ends close the list. replaceText is given
        // the new length, which puts the caret at the end.
        const QString ended = text.left(end - emptyBullet.size()) + QStringLiteral("\n\n");
        replaceText(ended, int(ended.size()));
    } else {
        insertAtCaret(notes::BulletText);
    }
}

} // namespace pinwell
