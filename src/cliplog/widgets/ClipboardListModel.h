#pragma once

#include "cliplog/ClipboardLog.h"

#include <QAbstractTableModel>
#include <vector>

namespace pinwell::cliplog {

// The log window's list: date, time and the start of each entry's text. Rows
// come from the log a page at a time as the view scrolls (fetchMore), so a
// log of a hundred thousand entries opens as fast as one of ten.
class ClipboardListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int PageRows = 300;

    explicit ClipboardListModel(LogReader& reader, QObject* parent = nullptr);

    // Reads the list anew from the first page.
    void reload(const LogFilter& filter);
    const LogRow* row(int r) const;
    // The row showing the entry of this key, or -1 when it is not loaded.
    int rowOf(qint32 date, qint32 time) const;
    int lastError() const { return m_lastError; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    LogReader& m_reader;
    LogFilter m_filter;
    std::vector<LogRow> m_rows;
    bool m_atEnd = true;
    int m_lastError = 0;
};

} // namespace pinwell::cliplog
