#pragma once

#include <QString>

namespace pinwell::store {

// Error codes of the record store. 0 is success; callers test the code and
// report it themselves. The numbers are the ones the rest of the program
// reacts to, so they must not change.
enum StoreError : int {
    NoError = 0,
    FileNotFound = 2,       // the data file or its folder does not exist
    NoMoreRecords = 33,     // read past the end, or no record to put/delete
    RecordNotFound = 35,    // a get by key found nothing
    FileLocked = 32,        // another connection held its lock past the wait
    DuplicateKey = 40,      // an add or put would duplicate a unique key
    InvalidDataFile = 36,   // not a database, damaged, or the key does not open it
    InvalidRecordDecl = 47, // the stored table has another layout than declared
    FileSystemError = 90,   // any other file system or driver failure
};

QString storeErrorText(int code);

} // namespace pinwell::store
