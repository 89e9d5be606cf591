#pragma once

#include "cliplog/ClipboardLog.h"
#include "core/NoteKey.h"

#include <QBasicTimer>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabBar;
class QTableView;

namespace pinwell::platform {
class SettingsStore;
}

namespace pinwell::cliplog {

class ClipboardListModel;

// The clipboard log window: seven views of the log in tabs, a search, the
// selected entry in full, and the buttons that put an entry back on the
// clipboard, keep it as a favourite, turn it into a note, delete it, or
// empty the log. One at a time; the recorder's refresh reloads it.
//
// The controls carry the object names "SHEET1", "SEARCHTEXT", "LIST",
// "CONTENTS", "REGION1" (the splitter), "GO", "HIDEDETAILS", "PASTE",
// "FAVORITE", "TONOTE", "DELETE" and "EMPTY".
class ClipboardViewer : public QWidget
{
    Q_OBJECT
public:
    using OpenNote = std::function<void(NoteMode mode, const NoteArgument& argument)>;

    ClipboardViewer(OpenNote openNote, platform::SettingsStore& settings,
                    QWidget* parent = nullptr);
    ~ClipboardViewer() override;

    // Shows the window, or brings the open one forward.
    static void start(OpenNote openNote);

    QTabBar* tabs() const { return m_tabs; }
    QLineEdit* searchText() const { return m_search; }
    QTableView* list() const { return m_list; }
    ClipboardListModel* model() const { return m_model.get(); }
    QPlainTextEdit* contents() const { return m_contents; }
    QSplitter* splitter() const { return m_splitter; }
    QPushButton* button(const char* name) const;
    LogView view() const;
    // The entry chosen, or null.
    const LogRow* selected() const;

    // What the buttons do.
    void reload();
    void paste();
    void pasteAndClose();
    void makeFavourite();
    void toNote();
    void deleteEntry();
    void emptyLog();
    void openWebsite();
    void setHideDetails(bool hide);
    // The splitter's offset as kept in "ClipboardAdjust": 0 or negative,
    // dialog units the list gives up to the text below it.
    int splitterOffset() const;

protected:
    void customEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void selectionChanged();
    void reselect();
    void applyOffset(int offset);
    void showStoreError(int rc);
    LogFilter filter() const;

    OpenNote m_openNote;
    platform::SettingsStore& m_settings;
    LogReader m_reader;
    std::unique_ptr<ClipboardListModel> m_model;
    int m_windowId = 0;
    bool m_hideDetails = false;
    // The entry chosen, by its key: a reload keeps it when it is still there.
    bool m_hasChoice = false;
    qint32 m_choiceDate = 0, m_choiceTime = 0;
    int m_offset = 0;
    QBasicTimer m_searchTimer;
    QBasicTimer m_closeTimer;

    QTabBar* m_tabs = nullptr;
    QLabel* m_searchLabel = nullptr;
    QLineEdit* m_search = nullptr;
    QSplitter* m_splitter = nullptr;
    QTableView* m_list = nullptr;
    QPlainTextEdit* m_contents = nullptr;
    QPushButton* m_go = nullptr;
    QPushButton* m_hide = nullptr;
    QPushButton* m_paste = nullptr;
    QPushButton* m_favourite = nullptr;
    QPushButton* m_toNote = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_empty = nullptr;
};

// The control window's recorder hook: reads the clipboard (the CLIPBOARD
// selection, never PRIMARY) once per change and hands the text to the log.
// The control window calls it once as its watch joins: it then builds the
// pattern lists, purges the log by age and remembers what the clipboard
// holds, in the data directory the start sequence chose.
std::function<void()> clipboardRecorder();

} // namespace pinwell::cliplog
