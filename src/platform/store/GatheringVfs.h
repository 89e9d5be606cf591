#pragma once

namespace pinwell::store {

// The name of an SQLite file system that passes everything to the default
// one, except that it gathers runs of adjacent writes to a file into one
// write of up to 64 KiB. A rollback journal takes three writes a page,
// and a commit one a page: for bulk work on a file of small pages that is
// most of the system calls.
//
// Nothing gathered is held past the point where SQLite relies on it being
// in the file: it is written before every sync, read of those bytes, size
// query, truncation, lock change, file control and close. A write error
// then comes back from that call instead of the write's, so no transaction
// whose writes failed can commit.
//
// Sequential reads of a database file are served from a 64 KiB block read
// ahead, kept only while the lock it was read under is held and nothing has
// been written: no other connection can change those bytes meanwhile.
// Registered on first use.
const char* gatheringVfsName();

} // namespace pinwell::store
