#pragma once

#include "sync/FtpSynchronize.h"

#include <QDialog>

class QLabel;

namespace pinwell::sync {

// The window a foreground synchronisation run shows: what it is doing now,
// "Please Wait" and the FTP picture. It has no buttons; the run closes it.
class SyncProgressWindow : public QDialog
{
    Q_OBJECT
public:
    explicit SyncProgressWindow(QWidget* parent = nullptr);
    void setStatus(const QString& status);
    QString status() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* m_status;
};

// The run's services with the program's windows: the sync-method dialog,
// this window with the wait cursor, and `runConverter` for a download of an
// older layout.
SyncServices
windowedSyncServices(std::function<int(const QString& directory, QString& report)> runConverter);

} // namespace pinwell::sync
