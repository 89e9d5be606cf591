/*
 * Sets this thread's connection's busy timeout to the budget left when built and after each
 * charged step, and sets Database::lockWaitMs() back when destroyed.
 */
#include "platform/store/LockWaitBudget.h"

#include "platform/store/Database.h"

#include <algorithm>
#include <sqlite3.h>

namespace pinwell::store {

LockWaitBudget::LockWaitBudget(const QString& path, int ms)
    : m_db(Database::forThread(path)), m_leftMs(std::max(0, ms))
{
    apply();
}

LockWaitBudget::~LockWaitBudget()
{
    if (m_db->handle())
        sqlite3_busy_timeout(m_db->handle(), Database::lockWaitMs());
}

void LockWaitBudget::apply()
{
    if (m_db->handle())
        sqlite3_busy_timeout(m_db->handle(), int(m_leftMs));
}

} // namespace pinwell::store
