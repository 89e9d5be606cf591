#pragma once

#include <QObject>

class QSocketNotifier;

namespace pinwell::platform {

// Tells when the system's wall clock jumps: it was set (by hand, or stepped
// by time synchronisation) or the machine woke from a suspend, during which
// the wall clock moved on but the timers' clock stood still. Timers that wait
// for a moment of the wall clock set themselves again from here instead of
// waking late.
//
// Linux: a timerfd on the real-time clock, armed with TFD_TIMER_CANCEL_ON_SET
// for a moment that never comes; the kernel cancels it at every such jump.
// Where that is not to be had, available() is false and nothing is told.
class ClockChangeWatch : public QObject
{
    Q_OBJECT
public:
    explicit ClockChangeWatch(QObject* parent = nullptr);
    ~ClockChangeWatch() override;

    bool available() const { return m_fd >= 0; }

Q_SIGNALS:
    void clockChanged();

private:
    bool arm();
    void readCancel();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace pinwell::platform
