#pragma once

#include "core/Tables.h"
#include "timeslips/SlipArithmetic.h"

#include <QDialog>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace pinwell::timeslips {

// The list of one note's time slips: date (with the history picture while
// a slip's stopwatch runs), comment, units and rate, sorted by a click on a
// header; the totals below; Insert, Change and Delete open the slip form on
// the chosen slip, and the list and totals are read again after each.
//
// Object names: "LIST", "TOTALS", "INSERT", "CHANGE", "DELETE", "CLOSE".
class MainTimeSlipWindow : public QDialog
{
    Q_OBJECT
public:
    // note: the note whose slips are listed (its key and title);
    // dataDirectory: where its notes file is.
    MainTimeSlipWindow(const Sticky& note, const QString& dataDirectory, QWidget* parent = nullptr);

    QTreeWidget* list() const { return m_list; }
    QLabel* totals() const { return m_totals; }
    QPushButton* insertButton() const { return m_insert; }
    QPushButton* changeButton() const { return m_change; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* closeButton() const { return m_close; }

    // Reads the note's slips again; false when the read failed, which keeps
    // the list and the totals as they were.
    bool refresh();
    // A click on a header: sorts by that column, the other way round when it
    // is already sorted by it.
    void sortBy(int column);
    void insertSlip();
    void changeSlip();
    void deleteSlip();

private:
    struct Row
    {
        Sticky3 slip;
        qint64 recordNumber = 0;
    };
    // Positions the table on the chosen slip; false when none is chosen or
    // it is gone.
    bool positionOnSelected();
    void runForm(int request);

    Sticky m_note;
    Sticky3Table m_table;
    std::vector<Row> m_rows;
    int m_openRc = 0;
    int m_sortColumn = -1; // -1: the file's order
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;

    QTreeWidget* m_list;
    QLabel* m_totals;
    QPushButton* m_insert;
    QPushButton* m_change;
    QPushButton* m_delete;
    QPushButton* m_close;
};

// The note's Time slips command: the list modal to `parent`.
void MainTimeSlip(const Sticky& note, const QString& dataDirectory, QWidget* parent);
// The note's New time slip command: the form for a new slip of the note.
void NewTimeSlipForNote(const Sticky& note, const QString& dataDirectory, QWidget* parent);

} // namespace pinwell::timeslips
