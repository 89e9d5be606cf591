#pragma once

#include <QString>

namespace pinwell::platform {

// Keeps one jotbox per user and login session: a lock file in
// $XDG_RUNTIME_DIR held for the life of the process. The kernel drops the
// lock when a process dies, so a crashed run never blocks the next one.
class InstanceLock
{
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this process now holds the lock; false when another does.
    // A lock file that cannot be made at all is not a reason to refuse a
    // start: that counts as holding it.
    bool acquire(const QString& name = QStringLiteral("pinwell-jotbox.lock"));
    void release();
    static QString runtimeDirectory();

private:
    int m_fd = -1;
};

} // namespace pinwell::platform
