#include "platform/widgets/ClipboardWatch.h"

#include <QClipboard>
#include <QGuiApplication>

namespace pinwell::platform {

ClipboardWatch::ClipboardWatch(std::function<void()> changed, QObject* parent)
    : QObject(parent), m_changed(std::move(changed))
{
    // dataChanged is the clipboard's signal alone; selectionChanged would be
    // the primary selection.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        if (m_changed)
            m_changed();
    });
}

} // namespace pinwell::platform
