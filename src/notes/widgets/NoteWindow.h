#pragma once

#include "core/NoteKey.h"
#include "core/NoteText.h"
#include "core/Tables.h"
#include "notes/NoteDocument.h"
#include "notes/NoteMenu.h"
#include "notes/NoteServices.h"
#include "notes/widgets/GetPasswordWindow.h"

#include <QBasicTimer>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QContextMenuEvent;
class QKeyEvent;
class QMenu;
class QPlainTextEdit;
class QTabBar;
class QToolButton;

namespace pinwell::notes {
class NoteTextBox;
class NoteWindowLock;
} // namespace pinwell::notes

namespace pinwell {

// One note on the desktop: a coloured pad with an optional toolbar, an alarm
// banner, up to twelve tabs of text, a title, a colour and a place it keeps.
// Other windows reach it only by posting events through the window registry.
class NoteWindow : public QWidget
{
    Q_OBJECT
public:
    // The toolbar from left to right.
    enum ToolbarButton {
        ClearButton,
        CopyButton,
        AppendButton,
        BulletButton,
        DateStampButton,
        PrintButton,
        PropertiesButton,
        TitleButton,
        DeleteButton,
        MenuButton,
        ToolbarButtonCount
    };
    // Where a command came from: the title command answers differently from
    // the toolbar than from the menu, and only menu commands refresh after.
    enum class Source { Menu, Toolbar, Key, Banner };

    // argument: the note (a new-note key makes one for those initials) and
    // where a note without a stored place goes; services: the commands whose
    // windows belong to other parts of the program (a note made from this
    // one gets the same).
    NoteWindow(NoteMode mode, const NoteArgument& argument, notes::NoteServices services = {},
               QWidget* parent = nullptr);

    // The services the window was built with; a test may change an entry
    // while the window is open.
    notes::NoteServices& services() { return m_services; }
    ~NoteWindow() override;

    // What open() came to.
    enum class Opening {
        Opened,  // the window may be shown
        Refused, // the note is missing, open in another window, or could not be made
        Asking,  // its password prompt is up (see open())
    };
    // Reads or makes the note and lays the window out. A note with a
    // password asks for it without waiting for the answer: the right one
    // ends the opening and emits opened(), after which whoever opened the
    // window shows it; any other answer closes the window unseen. Until then
    // the window is no open note: it is asked for again by its prompt coming
    // forward, and a close-down ends it.
    Opening open();
    // The password prompt while the window waits for it.
    notes::GetPasswordWindow* passwordPrompt() const { return m_prompt; }

    int windowId() const { return m_windowId; }
    QString noteKey() const { return m_doc.noteKey(); }
    NoteMode mode() const { return m_mode; }
    bool isLockedOut() const { return m_lockedOut; }
    // The note's data; the text box is pushed into it before every command.
    notes::NoteDocument& document() { return m_doc; }
    const Sticky& record() const { return m_doc.record(); }
    const std::vector<notes::NoteTab>& tabs() const { return m_doc.tabs(); }
    int currentTab() const { return m_doc.currentTab(); }
    QPlainTextEdit* textBox() const;
    notes::NoteTextBox* noteTextBox() const { return m_text; }
    // Made when first needed: null until the note has a second tab, or is
    // opened for an alarm that is due.
    QTabBar* tabBar() const { return m_tabBar; }
    QWidget* toolbar() const { return m_toolbar; }
    QLabel* banner() const { return m_banner; }
    QString openSound() const { return m_doc.openSound(); }
    bool autoTitle() const { return m_autoTitle; }
    bool isFading() const { return m_fadeLevel > 0; }
    int flashesLeft() const { return m_flashCount; }
    bool isDirty() const { return m_doc.isDirty(); }
    bool isOnTop() const { return m_onTop; }
    int bulletMode() const { return m_bulletMode; }
    int closeAction() const { return m_closeAction; }
    QToolButton* toolbarButton(ToolbarButton button) const { return m_buttons[size_t(button)]; }

    // The note menu as it would open now, and as a pop-up menu whose command
    // actions carry their entry number as data (the caller owns it).
    std::vector<notes::MenuEntry> menuEntries() const;
    QMenu* buildMenu(QWidget* parent) const;
    // Opens the note menu at a screen position and runs the entry chosen.
    void showMenu(const QPoint& globalPos);
    // Runs the numbered menu entry as if it had been chosen; false when there
    // is no such entry or it is greyed.
    bool chooseMenuEntry(int number);
    // Runs a command; false when it ended with an error.
    bool runCommand(notes::NoteCommand command, int argument = 0, Source source = Source::Key);

    // Written by the control window before it posts notes::NoteEvent::Tile.
    void setTilePosition(int x, int y) { m_tileX = x, m_tileY = y; }

    // Writes the note; 0 or the store's error.
    int save();
    void setOnTop(bool on);
    void selectTab(int number);

    // Closes the window as the program ends (the session is over): it saves,
    // or leaves its text in a rescue file, and never stays open.
    void closeForSessionEnd();

    // Focus changes (from the window system, or a posted gain-focus).
    void focusGained();
    void focusLost();

    // Timer steps, public so tests can drive them without waiting.
    void fadeStep();
    void flashStep();
    void periodicSave();

Q_SIGNALS:
    // The right password was given: the window is open now.
    void opened();
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void customEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Commands (NoteWindowCommands.cpp).
    bool commandAvailable(notes::NoteCommand command) const;
    bool keyBeforeTextBox(QKeyEvent* event);
    bool keyAfterTextBox(QKeyEvent* event);
    bool rightButton(const QPoint& globalPos);
    void toolbarClicked(ToolbarButton button);
    void markDirty();
    void replaceText(const QString& text, int caret);
    void insertAtCaret(const QString& insert);
    void newNote();
    void newNoteProcess();
    void deleteNote();
    void copyNote();
    void reloadNote();
    bool saveAsText();
    bool newTab();
    void titleFromSelection(Source source);
    void selectAll();
    void clearAlarm();
    void postClose();
    void runHandOver(notes::NoteCommand command, int argument);
    void openText();
    void presentText();

    void buildControls();
    void makeBanner();
    void makeTabBar();
    bool readNote();
    void askPassword();
    void finishOpening();
    void placeWindow();
    void showTabControls();
    void loadCurrentTab();
    void storeCurrentTab();
    // The text box into the current tab, keeping the typing modes (a save,
    // a hand-over), where storeCurrentTab() is the user leaving the tab.
    void pushText();
    // Both texts were kept by a save: the tabs changed, and the user hears
    // why.
    void showKeptBoth(const notes::NoteDocument::KeptBoth& kept);
    void inputCut(int leftOut);
    QString fitAppended(const QString& clipboard);
    void applyLook();
    void checkTimeSlipIcon();
    void updateBanner();
    void textChanged();
    void autoTitleFromText();
    void bulletOnNewLine();
    void startFade();
    void stopFade();
    // False when the note could not be saved and stays open.
    bool closeNote();
    void playSound(const QString& file);

    NoteMode m_mode = NoteMode::Normal;
    NoteArgument m_argument;
    notes::NoteServices m_services;
    notes::NoteDocument m_doc;
    bool m_lockedOut = false;
    int m_closeAction = 0;
    bool m_autoTitle = false;
    int m_bulletMode = 0;
    bool m_hideToolbar = false;
    bool m_onTop = false;
    int m_fadeLevel = 0;
    int m_flashCount = 0;
    bool m_flashOn = false;
    bool m_opened = false;
    bool m_closing = false;
    // While a hand-over's window is open nothing writes the note: the
    // periodic save waits, and a close asked for meanwhile ends that window
    // as its Cancel and closes the note once the hand-over has returned
    // (1; 2 when the program was shutting down).
    bool m_inHandOver = false;
    int m_closeAfterHandOver = 0;
    bool m_iconState = false;
    bool m_updatingText = false;
    int m_tileX = 0, m_tileY = 0;
    bool m_fullTipShown = false;
    std::unique_ptr<notes::NoteWindowLock> m_noteLock;
    QPointer<notes::GetPasswordWindow> m_prompt;
    int m_windowId = 0;

    QBasicTimer m_saveTimer;
    QBasicTimer m_fadeTimer;
    QBasicTimer m_flashTimer;

    QWidget* m_toolbar = nullptr;
    QLabel* m_banner = nullptr;
    notes::NoteTextBox* m_text = nullptr;
    std::array<QToolButton*, ToolbarButtonCount> m_buttons{};
    QTabBar* m_tabBar = nullptr;
};

} // namespace pinwell
