/*
 * Registers one event type for NumberedEvent and keeps a singleton map from ids to windows held by
 * QPointer, so a destroyed window is found as null and post() queues nothing for it.
 */
#include "platform/WindowRegistry.h"

#include <QCoreApplication>

namespace pinwell::platform {

QEvent::Type NumberedEvent::type()
{
    static const auto t = QEvent::Type(QEvent::registerEventType());
    return t;
}

WindowRegistry& WindowRegistry::instance()
{
    static WindowRegistry registry;
    return registry;
}

int WindowRegistry::add(QObject* window)
{
    // Ids count up from 1 and remove() never lowers m_next, so a removed id is not handed to the
    // next window.
    const int id = m_next++;
    m_windows.insert(id, window);
    return id;
}

void WindowRegistry::remove(int id)
{
    m_windows.remove(id);
}

QObject* WindowRegistry::find(int id) const
{
    return m_windows.value(id);
}

bool WindowRegistry::post(int id, int code)
{
    QObject* target = find(id);
    if (!target)
        return false;
    // postEvent takes ownership of the event and delivers it later through the target's event
    // loop.
    QCoreApplication::postEvent(target, new NumberedEvent(code));
    return true;
}

} // namespace pinwell::platform
