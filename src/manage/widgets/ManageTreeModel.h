#pragma once

#include "manage/ManageRows.h"

#include <QAbstractItemModel>
#include <memory>
#include <vector>

namespace pinwell::manage {

// The rows of the subject tree and of the two age trees: a root, subjects or
// age groups under it, and notes under those. Rows arrive in batches from the
// loader; a subject's notes are added when it is expanded and dropped when it
// is collapsed.
class ManageTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum class Kind { Root, Subject, Group, Note };
    struct Node
    {
        Kind kind = Kind::Root;
        Node* parent = nullptr;
        std::vector<std::unique_ptr<Node>> children;
        // A subject's record number, an age group's number (1-10), a note's
        // record number.
        qint64 reference = 0;
        // A collapsed subject that has notes passing the search shows an
        // expand box before its notes are loaded.
        bool hasChildren = false;
        bool loaded = false;
        SubjectRow subject;
        NoteRow note;
        QString text;
        int icon = 0; // tree icon 1..10
    };

    explicit ManageTreeModel(QObject* parent = nullptr);
    ~ManageTreeModel() override;

    // Empties the tree down to the root row.
    void reset(const QString& rootText);
    QModelIndex rootIndex() const;

    // Subject tree: subjects after the last one, each with its notes when the
    // loader read them.
    void addSubjects(const std::vector<SubjectRow>& subjects, bool hideDetails);
    // Notes of one subject, after the ones it has.
    void addSubjectNotes(const QModelIndex& subject, const std::vector<NoteRow>& notes,
                         bool hideDetails);
    // Drops a subject's note rows (collapsing it); it keeps its expand box.
    void dropSubjectNotes(const QModelIndex& subject);

    // Age trees: each note goes under the row of its age group, which is made
    // when the first note of the group comes. `groupsMade` gets the groups'
    // rows made by this batch.
    void addAgedNotes(const std::vector<NoteRow>& notes, View view, qint32 today, bool hideDetails,
                      std::vector<QModelIndex>* groupsMade);

    const Node* node(const QModelIndex& index) const;
    QModelIndex indexOf(Kind kind, qint64 reference) const;
    // The nearest subject row at or above the index (a note's subject).
    QModelIndex subjectOf(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    Node* nodeAt(const QModelIndex& index) const;
    QModelIndex indexFor(const Node* node) const;
    std::unique_ptr<Node> makeNote(const NoteRow& row, bool hideDetails, Node* parent) const;

    std::unique_ptr<Node> m_root;
};

} // namespace pinwell::manage
