#pragma once

#include <QObject>
#include <functional>

namespace pinwell::platform {

// Calls back whenever the contents of the desktop's clipboard change (the
// clipboard proper, not the primary selection of a mouse drag).
class ClipboardWatch : public QObject
{
    Q_OBJECT
public:
    explicit ClipboardWatch(std::function<void()> changed, QObject* parent = nullptr);

private:
    std::function<void()> m_changed;
};

} // namespace pinwell::platform
