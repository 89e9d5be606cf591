// The note window's life after opening: its timers (save, fade, flash), focus
// and window events, the events other windows post to it, and closing.
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "notes/NoteEvents.h"
#include "notes/NotePlacement.h"
#include "notes/widgets/NoteTextBox.h"
#include "notes/widgets/NoteWindow.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/EventSound.h"
#include "platform/WindowRegistry.h"
#include "platform/settings/SettingsStore.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTimerEvent>
#include <algorithm>

namespace pinwell {

namespace {
constexpr int FadeStepMs = 20;

platform::SettingsStore& userSettings()
{
    return platform::SettingsStore::user();
}
} // namespace

void NoteWindow::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_saveTimer.timerId())
        periodicSave();
    else if (event->timerId() == m_fadeTimer.timerId())
        fadeStep();
    else if (event->timerId() == m_flashTimer.timerId())
        flashStep();
    else
        QWidget::timerEvent(event);
}

void NoteWindow::periodicSave()
{
    m_saveTimer.stop();
    if (!m_doc.isDirty())
        return;
    if (m_inHandOver) {
        markDirty(); // written once the hand-over's window has closed
        return;
    }
    // A save that fails (a full disk, a file another program holds) leaves
    // the note dirty and is tried again a period later; closing saves too.
    if (save() != store::NoError)
        markDirty();
}

void NoteWindow::startFade()
{
    const int target = ProgramState::instance().InactiveTransparency;
    if (m_onTop || target <= 0 || m_fadeLevel > 0)
        return;
    m_fadeLevel = 100;
    m_fadeTimer.start(FadeStepMs, this);
}

void NoteWindow::stopFade()
{
    m_fadeLevel = 0;
    m_fadeTimer.stop();
}

void NoteWindow::fadeStep()
{
    if (m_fadeLevel <= 0) {
        stopFade();
        return;
    }
    --m_fadeLevel;
    const int alpha = int(255.0 / 100.0 * m_fadeLevel);
    setWindowOpacity(alpha / 255.0);
    if (ProgramState::instance().InactiveTransparency >= m_fadeLevel)
        stopFade();
}

void NoteWindow::flashStep()
{
    if (m_flashCount <= 0 && !m_flashOn) {
        m_flashTimer.stop();
        return;
    }
    m_flashOn = !m_flashOn;
    if (!m_flashOn)
        --m_flashCount;
    applyLook();
}

void NoteWindow::setOnTop(bool on)
{
    m_onTop = on;
    if (on)
        stopFade();
    if (!isVisible())
        return;
    const QRect keep = geometry();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    setGeometry(keep);
    show();
}

void NoteWindow::selectTab(int number)
{
    // Without a tab bar there is one tab, and it is the current one.
    if (m_tabBar && number >= 1 &&
        number <= std::min<int>(int(m_doc.tabs().size()), notes::MaxTabs))
        m_tabBar->setCurrentIndex(number - 1);
}

void NoteWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            focusGained();
        else
            focusLost();
    } else if (event->type() == QEvent::WindowStateChange && !isMinimized()) {
        stopFade();
    }
    QWidget::changeEvent(event);
}

void NoteWindow::focusGained()
{
    if (!m_text->hasFocus())
        m_text->setFocus(Qt::ActiveWindowFocusReason);
    if (m_opened) {
        stopFade();
        setWindowOpacity(1.0);
    }
    m_opened = true;
}

void NoteWindow::focusLost()
{
    // A caret blinking in a window nobody types into costs wake-ups; with
    // dozens of notes open that adds up. The caret's place is kept.
    if (m_text->hasFocus())
        m_text->clearFocus();
    if (m_opened)
        startFade();
}

void NoteWindow::resizeEvent(QResizeEvent* event)
{
    stopFade();
    QWidget::resizeEvent(event);
}

// Keys that reach the window itself: those of a control without keys of its
// own (the tab bar), or that the text box passed on.
void NoteWindow::keyPressEvent(QKeyEvent* event)
{
    if (keyBeforeTextBox(event) || keyAfterTextBox(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void NoteWindow::contextMenuEvent(QContextMenuEvent* event)
{
    if (rightButton(event->globalPos()))
        event->accept();
    else
        QWidget::contextMenuEvent(event);
}

bool NoteWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_banner && event->type() == QEvent::MouseButtonRelease) {
        const auto* click = static_cast<QMouseEvent*>(event);
        if (click->button() == Qt::LeftButton &&
            m_banner->rect().contains(click->position().toPoint())) {
            runCommand(notes::NoteCommand::ClearAlarm, 0, Source::Banner);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NoteWindow::customEvent(QEvent* event)
{
    if (event->type() != platform::NumberedEvent::type()) {
        QWidget::customEvent(event);
        return;
    }
    const int code = static_cast<platform::NumberedEvent*>(event)->code();
    if (code == notes::NoteEvent::SubjectRenamed) {
        // Also while the password is asked for: the record was read already,
        // and its first save must not bring the old name back.
        if (const auto* renamed = dynamic_cast<const notes::SubjectRenamedEvent*>(event))
            m_doc.takeSubjectRename(renamed->per, renamed->oldName, renamed->newName);
        return;
    }
    if (m_prompt) {
        // Not open yet: asked for again, its password prompt comes forward;
        // a close-down ends it. Nothing shows the note before its password.
        if (code == notes::NoteEvent::Restack || code == platform::Event::Restore ||
            code == platform::Event::GainFocus) {
            m_prompt->raise();
            m_prompt->activateWindow();
        } else if (code == platform::Event::CloseDown || code == platform::Event::Close) {
            close();
        }
        return;
    }
    switch (code) {
    case notes::NoteEvent::Tile:
        stopFade();
        move(m_tileX, m_tileY);
        resize(250 + ProgramState::instance().TileStep, 250);
        break;
    case notes::NoteEvent::Show:
        stopFade();
        show();
        break;
    case notes::NoteEvent::HideByToggle:
    case notes::NoteEvent::HideByCommand:
        stopFade();
        hide();
        break;
    case notes::NoteEvent::Restack:
        stopFade();
        raise();
        break;
    case platform::Event::CloseDown:
    case platform::Event::Close:
        close();
        break;
    case platform::Event::Restore:
        // A due alarm brings its note back: a minimised note is no alarm
        // anyone sees. Out of the minimised state (a maximised note stays
        // maximised), back into the topmost band when it was on top, then in
        // front with the keyboard.
        stopFade();
        if (isMinimized())
            setWindowState(windowState() & ~Qt::WindowMinimized);
        if (m_onTop)
            setOnTop(true);
        show();
        raise();
        activateWindow();
        break;
    case platform::Event::GainFocus:
        m_opened = true;
        focusGained();
        show();
        raise();
        activateWindow();
        break;
    default:
        break;
    }
}

void NoteWindow::closeEvent(QCloseEvent* event)
{
    if (closeNote())
        event->accept();
    else
        event->ignore();
}

bool NoteWindow::closeNote()
{
    if (m_closing)
        return true;
    if (m_inHandOver) {
        // A hand-over's window is open on the note's data: it ends as its
        // Cancel, and the note closes (and is saved) once it has returned.
        m_closeAfterHandOver =
            std::max(m_closeAfterHandOver, ProgramState::instance().ShuttingDown ? 2 : 1);
        for (QDialog* dialog : findChildren<QDialog*>())
            if (dialog->isVisible())
                dialog->reject();
        return false;
    }
    m_closing = true;
    ProgramState& state = ProgramState::instance();
    int saved = store::NoError;
    if (!m_lockedOut) {
        saved = save();
        QString current = m_text->toPlainText();
        while (current.endsWith(QLatin1Char(' ')))
            current.chop(1);
        if (current.isEmpty() && m_doc.tabs().size() < 2)
            m_closeAction = 2;
        if (saved != store::NoError && m_closeAction != 2) {
            // A full disk or a file that went away must not take the text
            // with it: it goes to a rescue file at once (so not even a killed
            // process or a power cut can take it), and the note stays open,
            // or, when everything is being shut down, closes.
            const QString rescued = m_doc.writeRescueFile(platform::Clock::now());
            if (!state.ShuttingDown) {
                m_closing = false;
                QString text = QStringLiteral("This note could not be saved, so it stays open.\r\r"
                                              "Close it again when the problem is solved.");
                if (!rescued.isEmpty())
                    text += QStringLiteral("\r\rA copy of its text is in this file:\r") + rescued;
                platform::Dialogs::instance().generalError(text, store::storeErrorText(saved),
                                                           QStringLiteral("Pinwell"));
                return false;
            }
        }
    }
    m_saveTimer.stop();
    m_fadeTimer.stop();
    m_flashTimer.stop();
    if (m_prompt) {
        // Closed while it waited for its password: the prompt goes unanswered.
        notes::GetPasswordWindow* prompt = m_prompt.data();
        m_prompt.clear();
        prompt->disconnect(this);
        prompt->hide();
        prompt->deleteLater();
    }
    if (!m_lockedOut) {
        // With sounds off nothing is heard, not even the sound of a note
        // being thrown away.
        if (!state.ShuttingDown && state.PlaySounds)
            playSound(QDir(state.StartDirectory)
                          .filePath(m_closeAction == 2 ? QStringLiteral("sounds/Trash.wav")
                                                       : QStringLiteral("sounds/CloseNote.wav")));
        state.SyncAfterTime = platform::Clock::clockTime() + 18000;
        if (m_closeAction == 2) {
            const int removed = m_doc.remove();
            // The note stays in the file when it cannot be deleted (a full or
            // read-only disk): it comes back at the next start, and the user
            // learns why rather than finding it there.
            if (removed != store::NoError && !state.ShuttingDown)
                platform::Dialogs::instance().generalError(
                    QStringLiteral("This note could not be deleted: the notes file could not be "
                                   "written. It will be there again at the next start.\r\rFile: ") +
                        m_doc.filePath(),
                    store::storeErrorText(removed), QStringLiteral("Pinwell"));
        } else {
            // The note was written once, above. Only a save that failed there
            // (the program is ending and the text went to a rescue file) is
            // tried once more.
            if (saved != store::NoError)
                (void)save();
            const QString attachment = notes::attachmentText(m_doc.record().FILENAME);
            if (!attachment.trimmed().isEmpty() && !state.DismissedAttachments.contains(attachment))
                state.DismissedAttachments << attachment;
        }
        state.NoteClosedFlag = 1;
        if (state.DownloadPending == 1 && state.StartupSyncDone == 1)
            settings::writeText(userSettings(), Setting::FailedSyncUpdate, QStringLiteral("1"));
        state.NotesChanged = 1;
    }
    if (!state.ShuttingDown)
        state.removeOpenNote(m_windowId);
    state.removeOpeningNote(m_windowId);
    m_doc.close();
    Q_EMIT closed();
    return true;
}

void NoteWindow::closeForSessionEnd()
{
    // Closing while the program ends: a note that cannot be saved leaves its
    // text in a rescue file and closes instead of staying open.
    ProgramState& state = ProgramState::instance();
    const int before = state.ShuttingDown;
    state.ShuttingDown = 1;
    close();
    state.ShuttingDown = before;
}

void NoteWindow::playSound(const QString& file)
{
    platform::EventSound::play(file);
}

} // namespace pinwell
