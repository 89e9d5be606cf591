#pragma once

#include <functional>

struct sqlite3;

namespace pinwell::store {

// The name of an SQLite file system that passes everything to the default
// one and lets long reads step aside for this process's writers.
//
// A writer announces itself on the file when it takes its reserved lock and
// withdraws when it lets the lock go. Before it takes the exclusive lock a
// commit needs, it waits until no reader that yields (a ReaderTurn below) is
// inside a read statement on that file; such a reader ends its statement at
// the next record once a writer has announced itself and starts its next one
// only after the writer is done. So a save never meets a lock held by a long
// scan of the same process and never waits in SQLite's busy handler for it.
// Every wait here is bounded by the store's lock wait. Registered on first use.
const char* yieldingVfsName();

struct YieldingFile;

// A read statement's turn on a connection opened through that file system;
// for any other connection it does nothing. Taking it waits while a writer
// of another connection is announced (and giveUp, asked every few
// milliseconds, says false); while it is held, writerWaiting() says when to
// end the statement (reset it) and release the turn.
class ReaderTurn
{
public:
    explicit ReaderTurn(sqlite3* db, const std::function<bool()>& giveUp = {});
    ~ReaderTurn();
    ReaderTurn(const ReaderTurn&) = delete;
    ReaderTurn& operator=(const ReaderTurn&) = delete;

    bool writerWaiting() const;

private:
    YieldingFile* m_file = nullptr;
};

} // namespace pinwell::store
