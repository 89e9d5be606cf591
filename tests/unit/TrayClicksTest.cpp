// Left clicks on the tray icon sorted into single and double clicks: a tray
// that reports only activations (StatusNotifierItem) and one that reports
// its own double clicks (XEmbed) give the same actions.
#include "platform/TrayClicks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace pinwell::platform;
using Action = TrayClicks::Action;

namespace {

// The double-click interval in ms, shared by the fake tray and every case below.
constexpr int Interval = 400;

// Time as the test sets it; the interval ends when the test's clock passes it.
class FakeTimer : public TrayClicks::Timer
{
public:
    // Keeps a reference to the fake tray's clock, so start sets its deadline from the time the
    // test has moved to.
    explicit FakeTimer(const int& now) : m_now(now) {}
    void start(int ms) override { deadline = m_now + ms; }
    void stop() override { deadline.reset(); }
    // Set while an interval runs, empty once stopped or fired; advanceTo reads it to decide when
    // to call timeout.
    std::optional<int> deadline;

private:
    const int& m_now;
};

// What the tray reports, and when (ms).
struct Report
{
    enum Kind { Activated, DoubleClicked } kind;
    int at;
};

class FakeTray
{
public:
    FakeTray()
    {
        // The timer is handed over to TrayClicks, so only a raw pointer is kept; it stays valid as
        // long as m_clicks lives.
        auto timer = std::make_unique<FakeTimer>(m_now);
        m_timer = timer.get();
        m_clicks = std::make_unique<TrayClicks>(
            Interval, [this](Action a) { actions.push_back(a); }, std::move(timer));
    }
    void advanceTo(int to)
    {
        // Fires each deadline at or before the target, in order. The clock is set to the deadline
        // and the deadline cleared before timeout, so a timer started inside timeout counts from
        // the firing time and is not fired twice. Because of <=, a report exactly at a deadline
        // comes after that timeout: in "two at the interval" the first wait ends at 400 and gives
        // a click before the second activation arrives.
        while (m_timer->deadline && *m_timer->deadline <= to) {
            m_now = *m_timer->deadline;
            m_timer->deadline.reset();
            m_clicks->timeout();
        }
        m_now = to;
    }
    void report(const Report& r)
    {
        // Time moves first so any interval that ends before the report is over before the report
        // is handled.
        advanceTo(r.at);
        if (r.kind == Report::Activated)
            m_clicks->activated();
        else
            m_clicks->doubleClicked();
    }
    int now() const { return m_now; }
    std::vector<Action> actions;

private:
    int m_now = 0;
    FakeTimer* m_timer = nullptr;
    std::unique_ptr<TrayClicks> m_clicks;
};

// Actions become a word list so a failed comparison prints readable names.
std::string names(const std::vector<Action>& actions)
{
    std::string out;
    for (Action a : actions)
        out += a == Action::Click ? "click " : "double ";
    return out;
}

} // namespace

TEST(TrayClicksTest, ActivationsWithinTheIntervalAreOneDoubleClick)
{
    constexpr auto A = Report::Activated;
    constexpr auto D = Report::DoubleClicked;
    const struct
    {
        const char* name;
        std::vector<Report> reports;
        std::vector<Action> actions;
    } cases[] = {
        // A tray that reports only activations.
        {"one", {{A, 0}}, {Action::Click}},
        {"two fast", {{A, 0}, {A, 250}}, {Action::DoubleClick}},
        {"two slow", {{A, 0}, {A, 600}}, {Action::Click, Action::Click}},
        {"two at the interval", {{A, 0}, {A, Interval}}, {Action::Click, Action::Click}},
        {"three fast", {{A, 0}, {A, 150}, {A, 300}}, {Action::DoubleClick, Action::Click}},
        {"four fast",
         {{A, 0}, {A, 150}, {A, 300}, {A, 450}},
         {Action::DoubleClick, Action::DoubleClick}},
        {"a slow one, then two fast",
         {{A, 0}, {A, 1000}, {A, 1100}},
         {Action::Click, Action::DoubleClick}},
        // A tray that reports its own double clicks: its activation for the
        // first press is not a click of its own.
        {"tray's double", {{A, 0}, {D, 150}}, {Action::DoubleClick}},
        {"tray's double, then a click",
         {{A, 0}, {D, 150}, {A, 300}},
         {Action::DoubleClick, Action::Click}},
        {"tray's double after the interval",
         {{A, 0}, {D, 500}},
         {Action::Click, Action::DoubleClick}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTray tray;
        for (const Report& r : c.reports)
            tray.report(r);
        // Ten intervals is far past any wait, so a click still pending is reported before
        // comparing; in "three fast" the third activation at 300 becomes a click at 700.
        tray.advanceTo(tray.now() + 10 * Interval);
        EXPECT_EQ(names(tray.actions), names(c.actions));
    }
}

TEST(TrayClicksTest, ALoneClickActsOnlyWhenTheIntervalIsOver)
{
    FakeTray tray;
    tray.report({Report::Activated, 0});
    tray.advanceTo(Interval - 1);
    EXPECT_TRUE(tray.actions.empty());
    tray.advanceTo(Interval);
    EXPECT_EQ(names(tray.actions), names({Action::Click}));
}

TEST(TrayClicksTest, TheIntervalRunsOnTheEventLoopWithoutATimerOfTheCaller)
{
    int argc = 1;
    char name[] = "TrayClicksTest";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    std::vector<Action> actions;
    // No timer is passed, so TrayClicks uses its own, which needs the QCoreApplication above and
    // its event loop.
    TrayClicks clicks(50, [&](Action a) { actions.push_back(a); });
    clicks.activated();
    clicks.activated();
    EXPECT_EQ(names(actions), names({Action::DoubleClick}));
    clicks.activated();
    EXPECT_TRUE(actions.size() == 1u && clicks.isWaiting());
    QElapsedTimer t;
    t.start();
    // Events are processed until the pending click arrives, for at most ten seconds, so a timer
    // that never fires ends the test instead of hanging it.
    while (actions.size() < 2 && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    EXPECT_EQ(names(actions), names({Action::DoubleClick, Action::Click}));
    EXPECT_FALSE(clicks.isWaiting());
}
