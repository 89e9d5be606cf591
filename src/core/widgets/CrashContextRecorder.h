#pragma once

#include <QObject>

class QWidget;

namespace pinwell {

// Keeps crashContext() up to date for the crash report's second line: an
// application-wide event filter that notes, on the main thread, the control
// with the focus and the one before it, the last event handled, the last key
// and the last control that took a key or a click. Controls are numbered
// 1, 2, 3 ... in the order of their window's children (the window itself is
// 0), and the window and control are also kept by name. It only records:
// every event goes on as if the filter were not there.
class CrashContextRecorder : public QObject
{
    Q_OBJECT
public:
    explicit CrashContextRecorder(QObject* parent = nullptr);

    // Installs one recorder on the application (again: no effect).
    static void install();

    // The number a control has in its window's report line.
    static int controlNumber(const QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusMovedTo(QWidget* control);
};

} // namespace pinwell
