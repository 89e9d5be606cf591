#pragma once

#include "manage/ManageLoader.h"
#include "manage/ManageServices.h"

#include <QWidget>
#include <array>
#include <memory>
#include <set>

class QCheckBox;
class QComboBox;
class QLabel;
class QModelIndex;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTimer;
class QToolButton;
class QTreeView;

namespace pinwell::platform {
class SettingsStore;
}

namespace pinwell::manage {

class ManageListModel;
class ManageTreeModel;

// The window in which the user sees all of their notes: a tree of subjects,
// two trees of notes by age and two lists, all filtered by one search text.
// One at a time: asked for again, the open one comes forward and reloads.
class ManageNotes : public QWidget
{
    Q_OBJECT
public:
    ManageNotes(ManageServices services, platform::SettingsStore& settings,
                QWidget* parent = nullptr);
    ~ManageNotes() override;

    // Shows the window, or brings the open one forward (it reloads).
    static void start(ManageServices services);

    int windowId() const { return m_windowId; }
    View view() const;

    // For tests.
    QTabBar* tabs() const { return m_tabs; }
    QTreeView* subjectTree() const { return m_subjectTree; }
    QTreeView* ageTree() const { return m_ageTree; }
    QTreeView* list() const { return m_list; }
    QComboBox* searchBox() const { return m_search; }
    QPlainTextEdit* preview() const { return m_preview; }
    QLabel* lockImage() const { return m_lockImage; }
    QCheckBox* hideDetailsBox() const { return m_hideDetails; }
    QToolButton* clearButton() const { return m_clear; }
    QPushButton* newButton() const { return m_new; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* refreshButton() const { return m_refresh; }
    QToolButton* expandButton() const { return m_expand; }
    QToolButton* contractButton() const { return m_contract; }
    ManageTreeModel* subjectModel() const { return m_subjectModel; }
    ManageTreeModel* ageModel() const { return m_ageModel; }
    ManageListModel* listModel() const { return m_listModel; }
    bool isLoading() const { return m_load != 0; }

signals:
    // A load of the current view has ended (for tests and the benchmark).
    void loaded();

protected:
    void customEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Pick { None, Subject, Note, Group, Root };
    struct Selected
    {
        Pick pick = Pick::None;
        qint64 reference = 0;
    };

    void buildControls();
    void setCaptions();
    void showTab(int tab);
    void tabChanged(int tab);
    void refresh();
    void reload(bool expandAll);
    void layOutList();
    void updateTitle();
    void colourSearch(bool found);

    void subjectsLoaded(quint64 load, const std::vector<SubjectRow>& batch);
    void notesLoaded(quint64 load, const std::vector<NoteRow>& batch);
    void loadFinished(quint64 load, int matches);
    void loadFailed(quint64 load, int storeError);
    void startNextSubjectLoad();
    void reselect();

    void treeExpanded(const QModelIndex& index);
    void treeCollapsed(const QModelIndex& index);
    void expandCurrent(bool expand);
    void expandAll();
    void contractAll();

    void searchEdited();
    void searchChosen();
    void searchAccepted();
    void clearSearch();

    QTreeView* currentView() const;
    Selected selected() const;
    const NoteRow* selectedNote() const;
    void updatePreview();

    void activated(const QModelIndex& index);
    void newClicked();
    void deleteClicked();
    void contextMenu(const QPoint& at);
    void openNote(const NoteRow& row);
    bool deleteNote(const NoteRow& row);
    void copyNote(const NoteRow& row);
    void printNote(const NoteRow& row);
    void newNoteUnder(const QString& subject);
    void subjectForm(int request, qint64 recno);

    ManageServices m_services;
    platform::SettingsStore& m_settings;
    QString m_dataDirectory;
    int m_windowId = 0;
    bool m_closing = false;

    ManageLoader m_loader;
    quint64 m_load = 0;        // the running load of the view, 0 when none
    quint64 m_subjectLoad = 0; // the running load of one subject's notes
    qint64 m_subjectLoading = 0;
    std::vector<qint64> m_pendingSubjects;
    bool m_applying = false; // expanding or collapsing rows itself

    std::set<qint64> m_expanded;        // subjects open on the subject tree
    std::array<bool, 11> m_groupOpen{}; // age groups 1..10 kept open
    Selected m_reselect;

    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_views = nullptr;
    QTreeView* m_subjectTree = nullptr;
    QTreeView* m_ageTree = nullptr;
    QTreeView* m_list = nullptr;
    QWidget* m_listPage = nullptr;
    QPlainTextEdit* m_preview = nullptr;
    QLabel* m_lockImage = nullptr;
    QLabel* m_searchLabel = nullptr;
    QComboBox* m_search = nullptr;
    QToolButton* m_clear = nullptr;
    QCheckBox* m_hideDetails = nullptr;
    QToolButton* m_expand = nullptr;
    QToolButton* m_contract = nullptr;
    QPushButton* m_new = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_refresh = nullptr;
    QTimer* m_searchPause = nullptr;
    ManageTreeModel* m_subjectModel = nullptr;
    ManageTreeModel* m_ageModel = nullptr;
    ManageListModel* m_listModel = nullptr;
    QString m_loadedSearch;
};

} // namespace pinwell::manage
