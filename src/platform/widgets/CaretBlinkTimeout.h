#pragma once

#include <QBasicTimer>
#include <QObject>

namespace pinwell::platform {

// A blinking caret wakes the program twice a second for as long as a text box
// has the keyboard, which with a note left focused is all day. After a spell
// without keys or clicks the caret stops blinking and stays shown; the next
// key or click anywhere in the program makes it blink again.
class CaretBlinkTimeout : public QObject
{
public:
    static constexpr int DefaultTimeoutMs = 10000;

    explicit CaretBlinkTimeout(int timeoutMs = DefaultTimeoutMs, QObject* parent = nullptr);
    ~CaretBlinkTimeout() override;

    bool isBlinking() const { return !m_stopped; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void restart();

    int m_timeoutMs;
    int m_flashTime;
    bool m_stopped = false;
    QBasicTimer m_timer;
};

} // namespace pinwell::platform
