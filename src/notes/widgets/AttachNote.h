#pragma once

#include "notes/AttachWindows.h"

#include <QDialog>
#include <memory>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace pinwell {
struct Sticky;
namespace platform {
class WindowList;
}
} // namespace pinwell

namespace pinwell::notes {
class NoteDocument;

// Ties a note to other programs' windows: the list of the desktop's windows
// (title and program), Attach for the chosen one, Detach, Refresh, a search
// text for every window whose title contains it, and Close. Only the note's
// record changes; the note window writes it with its next save.
//
// While the window is open the control window's attachment scan waits, and
// this window is never taken for an attachment; both hold again however the
// window ends.
//
// The controls carry the object names "STRING1", "LIST1", "DETACH",
// "ATTACH", "REFRESH", "BUTTON5" and "CLOSE".
class AttachNoteWindow : public QDialog
{
    Q_OBJECT
public:
    // record: the note's record (its title, and FILENAME, which the window
    // changes). searchText: the last search text of the note window, which a
    // completed search replaces.
    AttachNoteWindow(Sticky& record, platform::WindowList& windows, QString& searchText,
                     QWidget* parent = nullptr, AttachContext context = AttachContext::current());
    ~AttachNoteWindow() override;

    const std::vector<AttachableWindow>& rows() const { return m_rows; }

    QLabel* attachmentLine() const { return m_line; }
    QTreeWidget* list() const { return m_list; }
    QPushButton* detachButton() const { return m_detach; }
    QPushButton* attachButton() const { return m_attach; }
    QPushButton* refreshButton() const { return m_refresh; }
    QPushButton* searchButton() const { return m_search; }
    QPushButton* closeButton() const { return m_close; }

    // What the buttons do.
    void detach();
    void attachSelected();
    void refresh();
    void attachBySearch();

    void done(int result) override;

private:
    void setAttachment(const QString& attachment);
    void showAttachment();
    void endCollecting();

    Sticky& m_record;
    platform::WindowList& m_windows;
    QString& m_searchText;
    AttachContext m_context;
    std::vector<AttachableWindow> m_rows;
    bool m_collecting = false;
    quint64 m_windowId = 0;

    QLabel* m_line;
    QTreeWidget* m_list;
    QPushButton* m_detach;
    QPushButton* m_attach;
    QPushButton* m_refresh;
    QPushButton* m_search;
    QPushButton* m_close;
};

// The note's Attach command: runs the window modal to the note window
// (`parent`) over the desktop's windows, or `windows` when given. The search
// text is kept per note window.
void AttachNote(NoteDocument& note, QWidget* parent, platform::WindowList* windows = nullptr);

} // namespace pinwell::notes
