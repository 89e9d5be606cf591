/*
 * Filters every event the application sees, and each key press, mouse press, input method or wheel
 * event restarts one countdown. When the countdown fires, the application's cursor flash time is
 * set to 0. The next such event, or destruction, restores the flash time read at construction.
 */
#include "platform/widgets/CaretBlinkTimeout.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTimerEvent>

namespace pinwell::platform {

CaretBlinkTimeout::CaretBlinkTimeout(int timeoutMs, QObject* parent)
    : QObject(parent), m_timeoutMs(timeoutMs),
      m_flashTime(QGuiApplication::styleHints()->cursorFlashTime())
{
    QCoreApplication::instance()->installEventFilter(this);
    restart();
}

CaretBlinkTimeout::~CaretBlinkTimeout()
{
    if (m_stopped)
        QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
}

bool CaretBlinkTimeout::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::InputMethod:
    case QEvent::Wheel:
        restart();
        break;
    default:
        break;
    }
    // Events are only observed, never consumed.
    return QObject::eventFilter(watched, event);
}

void CaretBlinkTimeout::timerEvent(QTimerEvent* event)
{
    // Timers other than the countdown go to the base class.
    if (event->timerId() != m_timer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    m_timer.stop();
    if (m_flashTime <= 0)
        return; // the desktop asked for a steady caret anyway
    m_stopped = true;
    // Every text box hears of the change and shows its caret steadily.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

void CaretBlinkTimeout::restart()
{
    if (m_stopped) {
        m_stopped = false;
        QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
    }
    // Starting a running QBasicTimer restarts it, so each input moves the deadline forward.
    m_timer.start(m_timeoutMs, this);
}

} // namespace pinwell::platform
