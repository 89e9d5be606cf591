#pragma once

#include <QElapsedTimer>
#include <QString>
#include <algorithm>
#include <memory>

namespace pinwell::store {

class Database;

// One bound on how long several steps of this thread's connection to a file
// may wait, together, for other connections' locks: each step may wait what
// the steps before it left, and once the bound is spent a step does not wait
// at all. Work that holds the lock (deleting between a begin and a commit)
// is not charged. While it lives it stands in for the store's own wait on
// that connection; afterwards that wait holds again.
class LockWaitBudget
{
public:
    LockWaitBudget(const QString& path, int ms);
    ~LockWaitBudget();
    LockWaitBudget(const LockWaitBudget&) = delete;
    LockWaitBudget& operator=(const LockWaitBudget&) = delete;

    // Runs a step that may wait for the lock, and charges it its time.
    template <class Step> int charge(Step&& step)
    {
        apply();
        QElapsedTimer took;
        took.start();
        const int rc = step();
        m_leftMs = std::max<qint64>(0, m_leftMs - took.elapsed());
        apply();
        return rc;
    }

private:
    void apply();

    std::shared_ptr<Database> m_db;
    qint64 m_leftMs;
};

} // namespace pinwell::store
