/*
 * Sorts tray activations into Click and DoubleClick actions. activated() sets m_waiting and starts
 * the interval timer; a second activation, or doubleClicked(), before the timer fires stops it and
 * reports DoubleClick. timeout() reports Click only while still waiting. doubleClicked() reports
 * DoubleClick even when no activation came first.
 */
#include "platform/TrayClicks.h"

#include <QTimer>

namespace pinwell::platform {

namespace {
class QtTimer : public TrayClicks::Timer
{
public:
    explicit QtTimer(std::function<void()> timeout)
    {
        m_timer.setSingleShot(true);
        // Using the timer itself as the context object ties the connection to the timer's
        // lifetime, so the callback cannot run once QtTimer is destroyed.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(timeout));
    }
    void start(int ms) override { m_timer.start(ms); }
    void stop() override { m_timer.stop(); }

private:
    QTimer m_timer;
};
} // namespace

TrayClicks::TrayClicks(int intervalMs, std::function<void(Action)> act,
                       std::unique_ptr<Timer> timer)
    : m_interval(intervalMs), m_act(std::move(act)), m_timer(std::move(timer))
{
    // The default timer's callback captures this; m_timer owns the timer, so it is destroyed with
    // this object.
    if (!m_timer)
        m_timer = std::make_unique<QtTimer>([this] { timeout(); });
}

TrayClicks::~TrayClicks() = default;

void TrayClicks::activated()
{
    if (m_waiting) {
        doubleClicked();
        return;
    }
    m_waiting = true;
    m_timer->start(m_interval);
}

void TrayClicks::doubleClicked()
{
    if (m_waiting) {
        m_timer->stop();
        m_waiting = false;
    }
    if (m_act)
        m_act(Action::DoubleClick);
}

void TrayClicks::timeout()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    if (m_act)
        m_act(Action::Click);
}

} // namespace pinwell::platform
