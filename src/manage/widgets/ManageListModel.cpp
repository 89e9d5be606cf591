/*
 * Holds the rows of the flat note list and serves them to a table view by column: column 0 is a
 * colour icon, and columns 1 to 5 are subject, title, entry date and time, alarm text and
 * attachment. addRows appends each batch between begin/endInsertRows and interns the initials and
 * subject strings in a set, so equal texts share one copy. clear drops both the rows and the set.
 * sortBy reorders the whole vector and moves persistent indexes by record number, so selections
 * stay on their notes.
 */
#include "manage/widgets/ManageListModel.h"

#include "core/NoteFileName.h"
#include "core/ProgramState.h"
#include "manage/ManageText.h"
#include "platform/widgets/Pictures.h"

#include <algorithm>

namespace pinwell::manage {

ManageListModel::ManageListModel(QObject* parent) : QAbstractTableModel(parent) {}

void ManageListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    // Releases the capacity left by a large earlier load, not just its rows.
    m_rows.shrink_to_fit();
    m_texts.clear();
    endResetModel();
}

void ManageListModel::addRows(const std::vector<NoteRow>& rows)
{
    if (rows.empty())
        return;
    const int first = int(m_rows.size());
    // New rows go after the last one: with 10 rows held and a batch of 3, the insert spans rows 10
    // to 12.
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    m_rows.reserve(m_rows.size() + rows.size());
    for (const NoteRow& r : rows) {
        m_rows.push_back(r);
        // Many rows share their initials and subject: keep one copy of each.
        NoteRow& kept = m_rows.back();
        // QSet::insert returns the set's existing equal string when there is one, so the row keeps
        // that shared copy instead of its own.
        kept.entryPer = *m_texts.insert(kept.entryPer);
        kept.subject = *m_texts.insert(kept.subject);
    }
    endInsertRows();
}

void ManageListModel::sortBy(int column)
{
    // The sort column is one above the header section (the indicator goes at sortColumn() - 1),
    // and values outside 1..6 are pulled to the nearest end, e.g. 9 becomes 6.
    m_sortColumn = std::clamp(column, 1, Columns);
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Selections and the current row follow their notes.
    const QModelIndexList before = persistentIndexList();
    std::vector<qint64> recnos;
    recnos.reserve(size_t(before.size()));
    for (const QModelIndex& i : before)
        recnos.push_back(i.row() < int(m_rows.size()) ? m_rows[size_t(i.row())].recno : 0);
    const int c = m_sortColumn;
    // A stable sort keeps rows that compare equal in their stored order.
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [c](const NoteRow& a, const NoteRow& b) { return listLess(a, b, c); });
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        // A note that is no longer found gives an invalid index, which drops that persistent
        // index.
        const QModelIndex moved = indexOf(recnos[size_t(i)]);
        // Each index keeps its own column and moves only to its note's new row.
        after.push_back(moved.isValid() ? index(moved.row(), before[i].column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

const NoteRow* ManageListModel::row(const QModelIndex& index) const
{
    // Indexes from another model, or stale rows past the end after a clear, give null.
    if (!index.isValid() || index.model() != this || index.row() >= int(m_rows.size()))
        return nullptr;
    return &m_rows[size_t(index.row())];
}

QModelIndex ManageListModel::indexOf(qint64 recno) const
{
    // A linear search that returns column 0 of the first row with that record, or an invalid
    // index.
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].recno == recno)
            return index(int(i), 0);
    return {};
}

int ManageListModel::rowCount(const QModelIndex& parent) const
{
    // In a flat table, only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ManageListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QVariant ManageListModel::data(const QModelIndex& index, int role) const
{
    const NoteRow* r = row(index);
    if (!r)
        return {};
    if (role == Qt::DecorationRole && index.column() == 0) {
        const int icon = listIcon(r->useColor);
        // When listIcon gives 0, the colour has no icon and no decoration is returned.
        return icon ? QVariant(platform::picture(listIconName(icon))) : QVariant();
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case 1:
        return r->subject;
    case 2:
        return r->title;
    case 3:
        return listEntryText(*r);
    case 4:
        return listAlarmText(*r);
    case 5:
        // A search form shows as its text between asterisks, never its mark.
        return notes::attachmentForDisplay(r->attachment);
    default:
        return {};
    }
}

QVariant ManageListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display headers have text; section 0, the icon column, gets an empty string.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 1:
        return Translate(108);
    case 2:
        return Translate(109);
    case 3:
        return Translate(115) + QLatin1Char('/') + Translate(116);
    case 4:
        return Translate(40);
    case 5:
        return Translate(205);
    default:
        return QString();
    }
}

} // namespace pinwell::manage
