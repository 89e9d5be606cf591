#pragma once

#include <QEvent>
#include <QHash>
#include <QObject>
#include <QPointer>

namespace pinwell::platform {

// Event codes windows post to each other. The numbered ones keep their
// historic values; the platform's own events get codes above 0xFFFF.
namespace Event {
inline constexpr int CloseDown = 0x10001; // close the window now
inline constexpr int Restore = 0x10002;   // un-minimise
inline constexpr int GainFocus = 0x10003; // bring forward and take the focus
inline constexpr int Close = 0x10004;     // as if the user closed it
} // namespace Event

// A numbered event posted to a window.
class NumberedEvent : public QEvent
{
public:
    explicit NumberedEvent(int code) : QEvent(type()), m_code(code) {}
    int code() const { return m_code; }
    static QEvent::Type type();

private:
    int m_code;
};

// Hands out window ids and delivers posted events by id. Every window
// registers while it lives; a post to an id that has gone is dropped.
// Main thread only.
class WindowRegistry
{
public:
    static WindowRegistry& instance();

    int add(QObject* window);
    void remove(int id);
    QObject* find(int id) const;
    // Queues the event for the window; false when the id is unknown.
    bool post(int id, int code);

private:
    QHash<int, QPointer<QObject>> m_windows;
    int m_next = 1;
};

} // namespace pinwell::platform
