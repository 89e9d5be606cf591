#pragma once

#include "core/CrashReport.h"

#include <QDialog>
#include <QTimer>

class QLabel;
class QPushButton;

namespace pinwell {

// The window a fresh process shows after the program faulted: the three lines
// of the report, a fixed explanation and two buttons. It closes itself after
// two minutes unless the report is copied, which starts the two minutes again.
class CrashWindow : public QDialog
{
    Q_OBJECT

public:
    // One tick a second; the window closes at this many ticks without a copy.
    static constexpr int CloseAfterTicks = 120;

    // keptAt: where the report stays after the window closes; the window
    // shows that path (empty: the report is not kept, nothing is shown).
    explicit CrashWindow(const CrashReport& report, const QString& keptAt = QString(),
                         QWidget* parent = nullptr);

    int ticksSinceCopy() const { return ticks_; }
    // The length of a tick in milliseconds, 1000 unless a test shortens it.
    void setTickInterval(int milliseconds) { timer_.setInterval(milliseconds); }
    const QString& reportText() const { return reportText_; }

public slots:
    // One second has passed (the window's own timer calls this; tests may too).
    void tick();
    // Puts the whole report on the clipboard and starts the count again.
    void copyReport();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString reportText_;
    QTimer timer_{this};
    int ticks_ = 0;
    bool sounded_ = false;
};

// Reads a report written by the crash handler and shows it in a CrashWindow
// until the window closes. A report that cannot be read still shows the
// window with its default first line. When the report is kept (it stays in
// the report folder) the window shows its path and the folder is pruned to
// the newest reports. Returns the process's exit code: 0 when the report was
// shown, 1 when it could not be read.
int runCrashWindow(const QString& reportFile, bool kept = false);

} // namespace pinwell
