#include "cliplog/widgets/ClipboardListModel.h"

#include "core/FormatPictures.h"
#include "core/ProgramState.h"
#include "platform/store/StoreError.h"

namespace pinwell::cliplog {

ClipboardListModel::ClipboardListModel(LogReader& reader, QObject* parent)
    : QAbstractTableModel(parent), m_reader(reader)
{
}

void ClipboardListModel::reload(const LogFilter& filter)
{
    beginResetModel();
    m_filter = filter;
    m_rows.clear();
    m_reader.restart();
    m_atEnd = false;
    m_lastError = store::NoError;
    endResetModel();
    fetchMore({});
}

const LogRow* ClipboardListModel::row(int r) const
{
    return r >= 0 && r < int(m_rows.size()) ? &m_rows[size_t(r)] : nullptr;
}

int ClipboardListModel::rowOf(qint32 date, qint32 time) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].date == date && m_rows[i].time == time)
            return int(i);
    return -1;
}

int ClipboardListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ClipboardListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant ClipboardListModel::data(const QModelIndex& index, int role) const
{
    const LogRow* r = row(index.row());
    if (!r || role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case 0:
        return pictures::format(QStringLiteral("d017b"), r->date);
    case 1:
        return pictures::format(QStringLiteral("t07"), r->time);
    default: {
        // One line of the text: its line ends as blanks.
        QString shown = r->sortField;
        shown.replace(QLatin1Char('\r'), QLatin1Char(' '));
        shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
        shown.replace(QLatin1Char('\t'), QLatin1Char(' '));
        return shown;
    }
    }
}

QVariant ClipboardListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0:
        return TranslateOr(115, "Date");
    case 1:
        return TranslateOr(116, "Time");
    default:
        return TranslateOr(258, "Clipboard Text");
    }
}

bool ClipboardListModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_atEnd;
}

void ClipboardListModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || m_atEnd)
        return;
    int rc = store::NoError;
    std::vector<LogRow> page = m_reader.nextPage(m_filter, PageRows, &rc);
    m_lastError = rc;
    m_atEnd = rc != store::NoError || int(page.size()) < PageRows;
    if (page.empty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(page.size()) - 1);
    m_rows.insert(m_rows.end(), std::make_move_iterator(page.begin()),
                  std::make_move_iterator(page.end()));
    endInsertRows();
}

} // namespace pinwell::cliplog
