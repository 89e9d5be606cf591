#pragma once

#include <functional>
#include <memory>

namespace pinwell::platform {

// Sorts a tray icon's left-button activations into single and double clicks.
//
// A tray of the StatusNotifierItem kind reports every left click as one
// activation and never a double click; an XEmbed tray reports the first
// press of a double click as an activation and the second as a double
// click. So an activation waits one double-click interval before it counts
// as a click: a second activation within the interval makes the two one
// double click, and so does the tray's own double click (which then is not
// counted again).
class TrayClicks
{
public:
    enum class Action { Click, DoubleClick };

    // Runs the interval; tests drive their own. The owner calls
    // TrayClicks::timeout() when a started interval is over.
    class Timer
    {
    public:
        virtual ~Timer() = default;
        virtual void start(int ms) = 0;
        virtual void stop() = 0;
    };

    // intervalMs: the desktop's double-click interval. Without a timer the
    // interval runs on a Qt timer (which needs the thread's event loop).
    TrayClicks(int intervalMs, std::function<void(Action)> act, std::unique_ptr<Timer> timer = {});
    ~TrayClicks();
    TrayClicks(const TrayClicks&) = delete;
    TrayClicks& operator=(const TrayClicks&) = delete;

    // A left click as the tray reports it (an activation, Qt's Trigger).
    void activated();
    // The tray's own double click (XEmbed trays only).
    void doubleClicked();
    // The interval started by a lone activation is over.
    void timeout();

    bool isWaiting() const { return m_waiting; }

private:
    int m_interval;
    std::function<void(Action)> m_act;
    std::unique_ptr<Timer> m_timer;
    bool m_waiting = false;
};

} // namespace pinwell::platform
