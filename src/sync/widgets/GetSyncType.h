#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace pinwell::sync {

// The sync-method dialog: which copy of the notes wins, or work offline
// (for now, or until a date and time). Form 0 is the plain one of the first
// synchronisation with a directory; form 1 follows a run that failed or
// left the state in doubt and also offers working offline. The answer is a
// SyncChoice (0 Cancel, 1 KeepLocal, 2 KeepRemote, 3 WorkOffline).
//
// Object names: "KEEPLOCAL", "KEEPREMOTE", "WORKOFFLINE", "WORKOFFLINEUNTIL",
// "OK", "CANCEL" on the first page; "NEXTDATE", "CALENDAR", "TOMORROW",
// "SEVENDAYS", "NEXTTIME", "OK2", "CANCEL2" on the second.
class GetSyncTypeWindow : public QDialog
{
    Q_OBJECT
public:
    explicit GetSyncTypeWindow(int form, QWidget* parent = nullptr);
    ~GetSyncTypeWindow() override;

    // Form 1 while the stored work-offline moment lies ahead: the dialog is
    // not shown and the answer is WorkOffline.
    static bool skipsItself(int form);

    int choice() const { return m_choice; }
    int page() const;
    QGroupBox* methodGroup() const { return m_group; }
    QRadioButton* keepLocal() const { return m_keepLocal; }
    QRadioButton* keepRemote() const { return m_keepRemote; }
    QPushButton* workOffline() const { return m_offline; }
    QPushButton* workOfflineUntil() const { return m_offlineUntil; }
    QLineEdit* dateEntry() const { return m_date; }
    QLineEdit* timeEntry() const { return m_time; }

    // What the buttons do.
    void acceptMethod();
    void chooseOffline();
    void showUntilPage();
    void pickDate();
    void setDaysAhead(int days);
    // False, staying on the page, when an entry does not read as a date or
    // a time.
    bool acceptUntil();
    void backToMethod();

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    int m_form;
    int m_choice = 0;
    QStackedWidget* m_pages;
    QGroupBox* m_group;
    QRadioButton* m_keepLocal;
    QRadioButton* m_keepRemote;
    QPushButton* m_offline;
    QPushButton* m_offlineUntil;
    QLineEdit* m_date;
    QLineEdit* m_time;
    QLabel* m_untilError;
};

// Shows the dialog modally (to parent, or to the program without one) and
// returns its answer.
int GetSyncType(int form, QWidget* parent = nullptr);

} // namespace pinwell::sync
