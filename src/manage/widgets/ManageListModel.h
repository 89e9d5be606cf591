#pragma once

#include "manage/ManageRows.h"

#include <QAbstractTableModel>
#include <QSet>
#include <vector>

namespace pinwell::manage {

// The flat list of the two list views: colour, subject, title, entry date and
// time, alarm date, attached window. Rows arrive in batches in stored order
// and are put into the order of the sort column once the load ends.
class ManageListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int Columns = 6;

    explicit ManageListModel(QObject* parent = nullptr);

    void clear();
    void addRows(const std::vector<NoteRow>& rows);
    // Sorts by column 1..6 (ascending).
    void sortBy(int column);
    int sortColumn() const { return m_sortColumn; }

    const NoteRow* row(const QModelIndex& index) const;
    QModelIndex indexOf(qint64 recno) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::vector<NoteRow> m_rows;
    QSet<QString> m_texts;
    int m_sortColumn = 1;
};

} // namespace pinwell::manage
