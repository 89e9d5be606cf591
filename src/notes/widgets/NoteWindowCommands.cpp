// The commands of a note window, however they are chosen (menu, toolbar,
// keys, the alarm banner: NoteWindowMenu.cpp). The window itself (opening,
// tabs, timers, saving, closing) is in NoteWindow.cpp.
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "notes/NoteEditing.h"
#include "notes/NotePlacement.h"
#include "notes/NoteProperties.h"
#include "notes/NoteTextExport.h"
#include "notes/widgets/NoteTextBox.h"
#include "notes/widgets/NoteWindow.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/settings/SettingsStore.h"
#include "platform/widgets/DesktopServices.h"

#include <QApplication>
#include <QClipboard>
#include <QTabBar>
#include <utility>

namespace pinwell {

using notes::NoteCommand;

namespace {
// Answers from the delete dialog. 0 is left for the No button and for closing the dialog (its
// cancelAnswer), so neither of those can be taken for a delete.
constexpr int DeleteNoteAnswer = 1;
constexpr int DeleteTabAnswer = 2;

platform::SettingsStore& userSettings()
{
    return platform::SettingsStore::user();
}

// A new-note key for EntryPer, so the window opened with it makes a fresh note instead of reading
// a stored one; both ways of making a new note use it.
NoteArgument newNoteArgument()
{
    return NoteArgument{NoteKey::newNote(ProgramState::instance().EntryPer), 0};
}

} // namespace

// Puts the new text into the box as one edit of only what changed, so that
// Undo takes the command back and the rest of the text keeps its place.
void NoteWindow::replaceText(const QString& text, int caret)
{
    // Only the changed middle is replaced. For example, old "abcXdef" and new "abcYYdef" give
    // prefix 3 and suffix 3, so the old span [3,4) "X" is replaced by text.mid(3, 2) "YY".
    const QString old = m_text->toPlainText();
    qsizetype prefix = 0;
    // The suffix loop stops at shorter - prefix, so prefix and suffix never overlap. For example,
    // old "aa" and new "aaa" give prefix 2 and suffix 0, and one "a" is inserted at 2.
    const qsizetype shorter = std::min(old.size(), text.size());
    while (prefix < shorter && old.at(prefix) == text.at(prefix))
        ++prefix;
    // If the prefix ended between the two halves of a surrogate pair, the edit would start
    // mid-character; stepping back one keeps the pair whole.
    if (prefix > 0 && old.at(prefix - 1).isHighSurrogate())
        --prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix &&
           old.at(old.size() - 1 - suffix) == text.at(text.size() - 1 - suffix))
        ++suffix;
    // The same for the suffix: a suffix starting on a low surrogate would leave its high half
    // inside the replaced span.
    if (suffix > 0 && old.at(old.size() - suffix).isLowSurrogate())
        --suffix;

    QTextCursor cursor(m_text->document());
    cursor.setPosition(int(prefix));
    cursor.setPosition(int(old.size() - suffix), QTextCursor::KeepAnchor);
    // The flag is up only while the document changes, marking this insert as the window's own edit
    // rather than typing.
    m_updatingText = true;
    cursor.insertText(text.mid(prefix, text.size() - suffix - prefix));
    m_updatingText = false;
    // The caret is clamped to 0..new length, so a caret past the end lands at the end.
    cursor.setPosition(std::clamp(caret, 0, int(text.size())));
    m_text->setTextCursor(cursor);
    // Every replacement marks the note unsaved, even when old and new text are equal and nothing
    // is inserted.
    markDirty();
}

void NoteWindow::insertAtCaret(const QString& insert)
{
    // Any text inserted by a command turns automatic titling off.
    m_autoTitle = false;
    const QTextCursor cursor = m_text->textCursor();
    // The selection start serves as the caret. The result carries the new text, the caret and the
    // bullet mode, which is kept for the next line.
    const notes::CaretEdit edit =
        notes::insertAtCaret(m_text->toPlainText(), cursor.selectionStart(), insert, m_bulletMode);
    replaceText(edit.text, edit.caret);
    m_bulletMode = edit.bulletMode;
    m_text->setFocus();
}

// False comes only from SaveAsText and NewTab. Every other case answers true, even when it did
// nothing (a colour outside 1..7, an empty address).
bool NoteWindow::runCommand(NoteCommand command, int argument, Source source)
{
    switch (command) {
    case NoteCommand::None:
        return true;
    case NoteCommand::NewNote:
        newNote();
        return true;
    case NoteCommand::NewNoteProcess:
        newNoteProcess();
        return true;
    case NoteCommand::Delete:
        deleteNote();
        return true;
    case NoteCommand::Filed:
        // Toggles between 1 and 0; any value other than 1 becomes 1.
        m_doc.record().FILED = m_doc.record().FILED == 1 ? 0 : 1;
        markDirty();
        return true;
    case NoteCommand::CopyNote:
        copyNote();
        return true;
    case NoteCommand::AppendClipboard: {
        // The clipboard text is first cut down by fitAppended, and the caret then goes to the end
        // of the result.
        const QString text = notes::appendClipboard(
            m_text->toPlainText(), fitAppended(QGuiApplication::clipboard()->text()));
        replaceText(text, int(text.size()));
        return true;
    }
    case NoteCommand::ClearText:
        replaceText(QString(), 0);
        return true;
    case NoteCommand::Reload:
        reloadNote();
        return true;
    case NoteCommand::SaveAsText:
        return saveAsText();
    case NoteCommand::Colour:
        // Colours run from 1 to 7; any other argument is ignored.
        if (argument >= 1 && argument <= 7) {
            m_doc.record().USECOLOR = quint8(argument);
            markDirty();
        }
        return true;
    case NoteCommand::NextColour: {
        quint8& colour = m_doc.record().USECOLOR;
        // Steps 1→2…6→7, and 7 or more wraps to 1; 0 becomes 1.
        colour = colour >= 7 ? 1 : quint8(colour + 1);
    }
        markDirty();
        applyLook();
        return true;
    case NoteCommand::NewTab:
        return newTab();
    case NoteCommand::TitleFromSelection:
        titleFromSelection(source);
        return true;
    case NoteCommand::Bullet:
        // The mode is set before the insert because insertAtCaret hands it to notes::insertAtCaret
        // and then stores the mode returned.
        m_bulletMode = notes::BulletRequested;
        insertAtCaret(notes::BulletText);
        return true;
    case NoteCommand::DateStamp: {
        const StdDateTime now = platform::Clock::stamp();
        insertAtCaret(notes::dateStamp(now.date, now.time));
        return true;
    }
    case NoteCommand::OnTop:
        setOnTop(!m_onTop);
        return true;
    case NoteCommand::Close:
        postClose();
        return true;
    case NoteCommand::WriteEmail: {
        // Stored padding is cut off the right, then surrounding spaces. An empty field opens
        // nothing.
        const QString email = notes::rightTrimmed(m_doc.record().EMAIL).trimmed();
        if (!email.isEmpty())
            platform::DesktopServices::instance().openUrl(QUrl(QStringLiteral("mailto:") + email));
        return true;
    }
    case NoteCommand::OpenWeb: {
        const QString web = notes::rightTrimmed(m_doc.record().WEB).trimmed();
        if (!web.isEmpty())
            platform::DesktopServices::instance().openUrl(QUrl::fromUserInput(web));
        return true;
    }
    case NoteCommand::SelectAll:
        selectAll();
        return true;
    case NoteCommand::ClearAlarm:
        clearAlarm();
        return true;
    // Each of these opens a window from m_services and goes through runHandOver, which does
    // nothing when the command is greyed.
    case NoteCommand::Properties:
    case NoteCommand::TimeSlips:
    case NoteCommand::NewTimeSlip:
    case NoteCommand::Attach:
    case NoteCommand::Print:
    case NoteCommand::Email:
    case NoteCommand::SendTo:
        runHandOver(command, argument);
        return true;
    }
    return true;
}

void NoteWindow::runHandOver(NoteCommand command, int argument)
{
    // The availability check is repeated here, so keys and direct calls cannot run a greyed
    // command either.
    if (!commandAvailable(command))
        return;
    // The services may be changed while one runs (a test does): a copy.
    const notes::NoteServices h = m_services;
    // Properties and e-mail are the user leaving the tab; the others see the
    // text as it is and typing goes on.
    if (command == NoteCommand::Properties || command == NoteCommand::Email)
        storeCurrentTab();
    else
        pushText();
    // Nothing between here and the reset returns, so the flag is down again before the deferred
    // close below runs.
    m_inHandOver = true;
    switch (command) {
    case NoteCommand::Properties:
        h.properties(m_doc, this);
        // Properties may have changed tabs, text and colour, so the tab controls are rebuilt, the
        // current tab reloaded and the look reapplied.
        showTabControls();
        loadCurrentTab();
        applyLook();
        break;
    case NoteCommand::TimeSlips:
        h.timeSlips(m_doc, this);
        // Time slips may have been added or removed, so the icon is checked again.
        checkTimeSlipIcon();
        break;
    case NoteCommand::NewTimeSlip:
        h.newTimeSlip(m_doc, this);
        checkTimeSlipIcon();
        break;
    case NoteCommand::Attach:
        h.attach(m_doc, this);
        break;
    case NoteCommand::Print:
        h.print(m_doc, this);
        break;
    case NoteCommand::Email:
        h.email(m_doc, this);
        break;
    case NoteCommand::SendTo:
        h.sendTo(m_doc, this, argument);
        break;
    default:
        break;
    }
    m_inHandOver = false;
    // Every hand-over marks the note unsaved, whether or not the service changed anything.
    markDirty();
    // std::exchange reads and clears the request in one step, so the close runs only once: 2 ends
    // as for a session end, 1 as an ordinary close.
    if (const int closing = std::exchange(m_closeAfterHandOver, 0))
        closing == 2 ? closeForSessionEnd() : (void)close();
}

void NoteWindow::newNote()
{
    // A process that shows a single note ends when that note closes, and a
    // second window in it would go down unsaved: there the new note gets a
    // process of its own. With the control window running it stays here.
    if (ProgramState::instance().ControlThread == 0) {
        newNoteProcess();
        return;
    }
    // With no openNote service nothing happens.
    if (m_services.openNote)
        m_services.openNote(NoteMode::Normal, newNoteArgument());
}

void NoteWindow::newNoteProcess()
{
    // Starts a new copy of this program with the new-note key as its only argument.
    platform::DesktopServices::instance().startProgram(QCoreApplication::applicationFilePath(),
                                                       {newNoteArgument().toString()});
}

void NoteWindow::deleteNote()
{
    // Without the ConfirmDelete setting the whole note is deleted at once.
    int answer = DeleteNoteAnswer;
    if (settings::readFlag(userSettings(), Setting::ConfirmDelete)) {
        platform::Dialogs::ChoiceRequest ask;
        ask.windowName = QStringLiteral("DeleteNote");
        ask.title = Translate(12);
        ask.text = Translate(11);
        ask.picture = QStringLiteral("ctdel.ico");
        ask.buttons = {{Translate(4), DeleteNoteAnswer}, {Translate(5), 0}};
        // The delete-tab button is offered only when the current tab number is 2 or more.
        if (m_doc.currentTab() >= 2)
            ask.buttons.push_back({Translate(294), DeleteTabAnswer});
        ask.cancelAnswer = 0;
        ask.width = 209;
        ask.height = 86;
        answer = platform::Dialogs::instance().askChoice(ask);
    }
    if (answer == DeleteNoteAnswer) {
        // The close action is recorded before the close is posted, so the close sees it.
        m_closeAction = 2;
        postClose();
    } else if (answer == DeleteTabAnswer && m_doc.removeCurrentTab()) {
        showTabControls();
        loadCurrentTab();
        markDirty();
    }
}

void NoteWindow::copyNote()
{
    // Trailing padding is cut before the text goes to the clipboard.
    QGuiApplication::clipboard()->setText(notes::rightTrimmed(m_text->toPlainText()));
}

void NoteWindow::reloadNote()
{
    // A note gone from the file keeps what the window holds, so that closing
    // it writes the note back rather than losing it.
    if (m_doc.reload() != store::NoError)
        return;
    // The text box is refreshed only after a reload that succeeded.
    presentText();
}

bool NoteWindow::saveAsText()
{
    platform::Dialogs::FileRequest ask;
    ask.title = QStringLiteral("File to Save");
    ask.filters = {{QStringLiteral("Text"), QStringLiteral("*.TXT")}};
    const QString chosen = platform::Dialogs::instance().saveFileName(ask);
    // Cancelling the file dialog (an empty name) counts as success.
    if (chosen.isEmpty())
        return true;
    const QString path = notes::withTextExtension(chosen);
    // The current tab is stored first, so the file includes text typed since the last tab change.
    storeCurrentTab();
    QString error;
    // All tabs and the time slips go into the file. A non-zero result shows the store's error text
    // and answers false.
    if (notes::writeTextLines(path, notes::saveAsTextLines(m_doc.tabs(), m_doc.timeSlips()),
                              &error) != 0) {
        platform::Dialogs::instance().generalError(Translate(13),
                                                   Translate(14) + QLatin1Char(' ') + error,
                                                   QStringLiteral("Error Occurred"));
        return false;
    }
    return true;
}

bool NoteWindow::newTab()
{
    // At MaxTabs tabs an error is shown and false is returned before anything is stored.
    if (m_doc.tabs().size() >= size_t(notes::MaxTabs)) {
        platform::Dialogs::instance().generalError(Translate(289), Translate(290), Translate(291));
        return false;
    }
    storeCurrentTab();
    const QString name = notes::MainPropertiesTab(0);
    // An empty name ends the command with no tab added, yet still answers true.
    if (name.isEmpty())
        return true;
    // The shared NotesChanged flag is raised whenever a tab is added.
    ProgramState::instance().NotesChanged = 1;
    m_doc.addTab(name);
    showTabControls();
    loadCurrentTab();
    markDirty();
    return true;
}

void NoteWindow::titleFromSelection(Source source)
{
    const QTextCursor cursor = m_text->textCursor();
    // Without a selection only the toolbar button tells the user; the menu and keys do nothing
    // silently.
    if (!cursor.hasSelection()) {
        if (source == Source::Toolbar)
            platform::Dialogs::instance().messageBox(Translate(37), Translate(38),
                                                     platform::Dialogs::Icon::Information,
                                                     platform::Dialogs::Ok, platform::Dialogs::Ok);
        return;
    }
    // QTextCursor::selectedText gives line breaks as U+2029; notes::titleFromSelection gets them
    // as they are.
    m_doc.record().TITLEBAR = notes::titleFromSelection(cursor.selectedText());
    markDirty();
    applyLook();
}

void NoteWindow::selectAll()
{
    QTextCursor cursor(m_text->document());
    cursor.setPosition(0);
    // The end of the selection comes from notes::selectAllLength rather than the full text length.
    cursor.setPosition(notes::selectAllLength(m_text->toPlainText()), QTextCursor::KeepAnchor);
    m_text->setTextCursor(cursor);
}

void NoteWindow::clearAlarm()
{
    markDirty();
    // The alarm date and time are zeroed and written at once, ignoring save()'s result, before the
    // user is told.
    m_doc.record().WARNDATE = 0;
    m_doc.record().WARNTIME = 0;
    save();
    platform::Dialogs::instance().messageBox(Translate(39), Translate(40),
                                             platform::Dialogs::Icon::Information,
                                             platform::Dialogs::Ok, platform::Dialogs::Ok);
    // Leaving alarm mode lets updateBanner and applyLook draw the note without its alarm.
    m_mode = NoteMode::Normal;
    updateBanner();
    applyLook();
}

// The close-down a command asks for. The window is deleted only once control
// is back in the event loop, so closing from inside a command is safe.
void NoteWindow::postClose()
{
    close();
}

} // namespace pinwell
