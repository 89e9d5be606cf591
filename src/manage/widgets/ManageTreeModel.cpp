/*
 * Keeps the rows of a one-column tree as Node objects, each owning its children through
 * unique_ptr, under a hidden top node m_root whose single child is the visible root row; every
 * model index carries a raw pointer to its Node. The constructor and reset build that root, the
 * add methods append rows only at the end of a parent's children inside
 * beginInsertRows/endInsertRows, and dropSubjectNotes removes them inside
 * beginRemoveRows/endRemoveRows, so attached views stay in step. Lookups scan the nodes and turn
 * them back into indexes through indexFor. Indexes point at freed nodes once reset or a drop has
 * removed their rows.
 */
#include "manage/widgets/ManageTreeModel.h"

#include "manage/ManageText.h"
#include "platform/widgets/Pictures.h"

namespace pinwell::manage {

namespace {
// Subject and note rows show at most 200 characters of their text; the cut is made with left()
// when the node is built.
constexpr int RowTextLength = 200;
// Numbers kept in Node::icon; data() turns them into a picture through treeIconName.
constexpr int SubjectIcon = 1;
constexpr int RootIcon = 2;
} // namespace

ManageTreeModel::ManageTreeModel(QObject* parent) : QAbstractItemModel(parent)
{
    // A new model already has its root row, so rootIndex() is valid before any reset by the
    // caller.
    reset(QString());
}

ManageTreeModel::~ManageTreeModel() = default;

void ManageTreeModel::reset(const QString& rootText)
{
    // The whole tree is replaced inside a model reset, so views drop every index, persistent ones
    // included, before the old nodes are freed.
    beginResetModel();
    m_root = std::make_unique<Node>();
    auto root = std::make_unique<Node>();
    root->kind = Kind::Root;
    root->parent = m_root.get();
    root->text = rootText;
    root->icon = RootIcon;
    root->loaded = true;
    m_root->children.push_back(std::move(root));
    endResetModel();
}

QModelIndex ManageTreeModel::rootIndex() const
{
    // With an invalid parent index() starts at m_root, whose only child is the visible root, so
    // this is always row 0 at the top level.
    return index(0, 0);
}

std::unique_ptr<ManageTreeModel::Node>
ManageTreeModel::makeNote(const NoteRow& row, bool hideDetails, Node* parent) const
{
    // The whole NoteRow is copied so data() can show its title and callers can read it through
    // node(); the text is computed once here, so a later hideDetails change shows only in rows
    // built after it.
    auto n = std::make_unique<Node>();
    n->kind = Kind::Note;
    n->parent = parent;
    n->reference = row.recno;
    n->note = row;
    n->text = noteRowText(row, hideDetails).left(RowTextLength);
    n->icon = treeIcon(row);
    return n;
}

void ManageTreeModel::addSubjects(const std::vector<SubjectRow>& subjects, bool hideDetails)
{
    // Without this an empty batch would announce rows first..first-1, a range with its end before
    // its start.
    if (subjects.empty())
        return;
    Node* root = m_root->children.front().get();
    // New subjects go after the existing ones: with 3 subjects and a batch of 2, rows 3..4 are
    // announced.
    const int first = int(root->children.size());
    beginInsertRows(rootIndex(), first, first + int(subjects.size()) - 1);
    for (const SubjectRow& s : subjects) {
        auto n = std::make_unique<Node>();
        n->kind = Kind::Subject;
        n->parent = root;
        n->reference = s.recno;
        n->subject = s;
        // The notes become child nodes below, so the stored copy of the subject does not keep them
        // a second time.
        n->subject.notes.clear();
        n->text = s.subject.left(RowTextLength);
        n->icon = SubjectIcon;
        n->loaded = s.notesLoaded;
        // A subject whose notes were not read yet still shows an expand box when the loader says
        // it has notes.
        n->hasChildren = s.hasNotes || !s.notes.empty();
        for (const NoteRow& note : s.notes)
            n->children.push_back(makeNote(note, hideDetails, n.get()));
        root->children.push_back(std::move(n));
    }
    endInsertRows();
}

void ManageTreeModel::addSubjectNotes(const QModelIndex& subject, const std::vector<NoteRow>& notes,
                                      bool hideDetails)
{
    Node* s = nodeAt(subject);
    // Invalid indexes, indexes of another model and rows that are not subjects are ignored.
    if (!s || s->kind != Kind::Subject)
        return;
    // An empty reply still marks the subject as loaded; its expand box keeps whatever hasChildren
    // already said.
    s->loaded = true;
    if (notes.empty())
        return;
    s->hasChildren = true;
    const int first = int(s->children.size());
    beginInsertRows(subject, first, first + int(notes.size()) - 1);
    for (const NoteRow& note : notes)
        s->children.push_back(makeNote(note, hideDetails, s));
    endInsertRows();
}

void ManageTreeModel::dropSubjectNotes(const QModelIndex& subject)
{
    Node* s = nodeAt(subject);
    if (!s || s->kind != Kind::Subject)
        return;
    // Marked unloaded so a later expansion can load the notes again; hasChildren stays as it was,
    // keeping the expand box.
    s->loaded = false;
    if (s->children.empty())
        return;
    beginRemoveRows(subject, 0, int(s->children.size()) - 1);
    s->children.clear();
    endRemoveRows();
}

void ManageTreeModel::addAgedNotes(const std::vector<NoteRow>& notes, View view, qint32 today,
                                   bool hideDetails, std::vector<QModelIndex>* groupsMade)
{
    Node* root = m_root->children.front().get();
    const auto groupOf = [&](const NoteRow& note) {
        return ageGroup(view == View::ByChanged ? note.changeDate : note.entryDate, today);
    };
    // Notes come newest first, so neighbours mostly share a group: each run
    // of them is one insertion.
    for (size_t first = 0; first < notes.size();) {
        // The group number comes from the change date in the ByChanged view and from the entry
        // date otherwise, and is kept as the group row's reference.
        const int group = groupOf(notes[first]);
        size_t end = first + 1;
        // Groups 1,1,2,1 in that order give three runs, [1,1], [2] and [1]; the last one is
        // appended to the group 1 row found below.
        while (end < notes.size() && groupOf(notes[end]) == group)
            ++end;
        Node* g = nullptr;
        // A linear scan of the top rows; a group row is made only when none has that number, so at
        // most one matches.
        for (const auto& child : root->children)
            if (child->reference == group)
                g = child.get();
        // The group row is inserted in its own step first, so the notes' insertion can name it as
        // parent; groups appear in the order they are first met.
        if (!g) {
            const int row = int(root->children.size());
            beginInsertRows(rootIndex(), row, row);
            auto n = std::make_unique<Node>();
            n->kind = Kind::Group;
            n->parent = root;
            n->reference = group;
            n->text = ageGroupText(group);
            n->icon = SubjectIcon;
            n->loaded = true;
            n->hasChildren = true;
            g = n.get();
            root->children.push_back(std::move(n));
            endInsertRows();
            if (groupsMade)
                groupsMade->push_back(indexFor(g));
        }
        const int row = int(g->children.size());
        beginInsertRows(indexFor(g), row, row + int(end - first) - 1);
        for (size_t i = first; i < end; ++i)
            g->children.push_back(makeNote(notes[i], hideDetails, g));
        endInsertRows();
        first = end;
    }
}

const ManageTreeModel::Node* ManageTreeModel::node(const QModelIndex& index) const
{
    return nodeAt(index);
}

// Indexes that are invalid or belong to another model give null instead of being cast to a Node.
ManageTreeModel::Node* ManageTreeModel::nodeAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<Node*>(index.internalPointer());
}

QModelIndex ManageTreeModel::indexFor(const Node* node) const
{
    // m_root has no parent and gets an invalid index, matching index() and rowCount(), which read
    // an invalid parent as m_root.
    if (!node || !node->parent)
        return {};
    // The row is found by searching the siblings, so the cost grows with their number.
    const auto& siblings = node->parent->children;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == node)
            return createIndex(int(i), 0, const_cast<Node*>(node));
    return {};
}

// Only two levels below the root are searched, top rows and their direct children; notes of a
// subject not loaded yet are not found, and the first match wins.
QModelIndex ManageTreeModel::indexOf(Kind kind, qint64 reference) const
{
    const Node* root = m_root->children.front().get();
    if (kind == Kind::Root)
        return rootIndex();
    for (const auto& top : root->children) {
        if (top->kind == kind && top->reference == reference)
            return indexFor(top.get());
        for (const auto& leaf : top->children)
            if (leaf->kind == kind && leaf->reference == reference)
                return indexFor(leaf.get());
    }
    return {};
}

QModelIndex ManageTreeModel::subjectOf(const QModelIndex& index) const
{
    // A subject gives itself and a note its subject; in an age tree no subject lies above, so the
    // index is invalid.
    for (const Node* n = nodeAt(index); n; n = n->parent)
        if (n->kind == Kind::Subject)
            return indexFor(n);
    return {};
}

QModelIndex ManageTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    const Node* p = parent.isValid() ? nodeAt(parent) : m_root.get();
    if (!p || row >= int(p->children.size()))
        return {};
    return createIndex(row, 0, p->children[size_t(row)].get());
}

QModelIndex ManageTreeModel::parent(const QModelIndex& child) const
{
    const Node* n = nodeAt(child);
    // Rows directly under m_root, that is the visible root, have no parent index.
    if (!n || !n->parent || n->parent == m_root.get())
        return {};
    return indexFor(n->parent);
}

int ManageTreeModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children.
    if (parent.column() > 0)
        return 0;
    const Node* p = parent.isValid() ? nodeAt(parent) : m_root.get();
    return p ? int(p->children.size()) : 0;
}

int ManageTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool ManageTreeModel::hasChildren(const QModelIndex& parent) const
{
    const Node* p = parent.isValid() ? nodeAt(parent) : m_root.get();
    if (!p)
        return false;
    // The flag lets an unloaded subject show an expand box while its row count is still 0.
    return !p->children.empty() || p->hasChildren;
}

QVariant ManageTreeModel::data(const QModelIndex& index, int role) const
{
    const Node* n = nodeAt(index);
    if (!n)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return n->text;
    case Qt::ToolTipRole:
        // Only notes have a tooltip: the full title, while the shown text may be cut to 200
        // characters.
        return n->kind == Kind::Note ? n->note.title : QVariant();
    case Qt::DecorationRole:
        return platform::picture(treeIconName(n->icon));
    default:
        return {};
    }
}

} // namespace pinwell::manage
