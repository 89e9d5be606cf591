#pragma once

#include <QStringList>
#include <thread>

namespace pinwell::store {

// Derives the keys of data files on a worker thread of its own while the
// caller goes on (see Database::prepareKey); the destructor waits for it.
// A file without a salt is passed over.
class KeyPreparation
{
public:
    explicit KeyPreparation(const QStringList& paths);
    ~KeyPreparation();
    KeyPreparation(const KeyPreparation&) = delete;
    KeyPreparation& operator=(const KeyPreparation&) = delete;

private:
    std::thread m_worker;
};

} // namespace pinwell::store
