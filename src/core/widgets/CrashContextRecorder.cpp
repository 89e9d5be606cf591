/*
 * Feeds the shared crash context from an application-wide event filter. install() puts one
 * recorder on qApp. eventFilter stores each widget event's type. On focus, key and mouse-release
 * events it uses controlNumber and focusMovedTo to record which control was involved. Every store
 * is relaxed, and the filter always returns false.
 */
#include "core/widgets/CrashContextRecorder.h"

#include "core/CrashHandler.h"
#include "platform/WindowRegistry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace pinwell {

namespace {

// A QPointer, so the guard reads null again once the recorder is destroyed and install() can put a
// new one in.
QPointer<CrashContextRecorder> g_installed;

// Falls back to the class name when the widget has no object name.
QByteArray nameOf(const QWidget* w)
{
    return w->objectName().isEmpty() ? QByteArray(w->metaObject()->className())
                                     : w->objectName().toUtf8();
}

} // namespace

CrashContextRecorder::CrashContextRecorder(QObject* parent) : QObject(parent) {}

void CrashContextRecorder::install()
{
    // Without a QApplication there is nothing to filter on. The recorder is parented to qApp,
    // which owns it.
    if (g_installed || !qApp)
        return;
    g_installed = new CrashContextRecorder(qApp);
    qApp->installEventFilter(g_installed);
}

// Example: the third widget findChildren returns gets 3. A null control, the window itself, or a
// control not found among the window's descendants all give 0.
int CrashContextRecorder::controlNumber(const QWidget* control)
{
    if (control == nullptr)
        return 0;
    const QWidget* window = control->window();
    if (control == window)
        return 0;
    const QList<QWidget*> controls = window->findChildren<QWidget*>();
    const qsizetype at = controls.indexOf(const_cast<QWidget*>(control));
    return at < 0 ? 0 : int(at) + 1;
}

void CrashContextRecorder::focusMovedTo(QWidget* control)
{
    CrashContext& c = crashContext();
    const int number = controlNumber(control);
    // The previous focus number moves to lastField before the new one is stored.
    c.lastField.store(c.field.load(std::memory_order_relaxed), std::memory_order_relaxed);
    c.field.store(number, std::memory_order_relaxed);
    // The text is the window's class name, followed by " > " and the control's name when the focus
    // is on a child.
    QByteArray text = control->window()->metaObject()->className();
    if (control != control->window())
        text += " > " + nameOf(control);
    c.setWindowText(text.constData());
}

bool CrashContextRecorder::eventFilter(QObject* watched, QEvent* event)
{
    // Only the program's windows and their controls: the toolkit's own
    // helper objects see events by the thousand and say nothing useful.
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    CrashContext& c = crashContext();
    const QEvent::Type type = event->type();
    // A NumberedEvent records its own code instead of its Qt event type.
    c.event.store(type == platform::NumberedEvent::type()
                      ? static_cast<platform::NumberedEvent*>(event)->code()
                      : int(type),
                  std::memory_order_relaxed);
    switch (type) {
    case QEvent::FocusIn:
        focusMovedTo(widget);
        break;
    case QEvent::KeyPress:
        // A key goes first to the control with the focus, then up to its
        // parents when that one passes it on: record it once, at the first.
        if (widget == QApplication::focusWidget() || !QApplication::focusWidget()) {
            c.lastKey.store(static_cast<QKeyEvent*>(event)->key(), std::memory_order_relaxed);
            c.accepted.store(controlNumber(widget), std::memory_order_relaxed);
        }
        break;
    case QEvent::MouseButtonRelease:
        // No focus test here: each widget the release reaches overwrites the accepted control.
        c.accepted.store(controlNumber(widget), std::memory_order_relaxed);
        break;
    default:
        break;
    }
    return false;
}

} // namespace pinwell
