/*
 * Starts one worker thread that calls Database::prepareKey for each path in turn; an empty list
 * starts none, and the destructor joins it.
 */
#include "platform/store/KeyPreparation.h"

#include "platform/store/Database.h"

namespace pinwell::store {

KeyPreparation::KeyPreparation(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    m_worker = std::thread([paths] {
        for (const QString& path : paths)
            Database::prepareKey(path);
    });
}

KeyPreparation::~KeyPreparation()
{
    if (m_worker.joinable())
        m_worker.join();
}

} // namespace pinwell::store
