#pragma once

#include <cstddef>
#include <sqlite3.h>

// What the program's SQLite file systems share. Each wraps the default file
// system: its open file is a struct that starts with WrappedFile's two
// members, and the default file system's own file lies right after it.
namespace pinwell::store::vfs {

struct WrappedFile
{
    sqlite3_file base;
    sqlite3_file* real;
};

// A wrapping file struct W must start like WrappedFile.
template <class W> constexpr bool startsLikeWrappedFile()
{
    return offsetof(W, base) == offsetof(WrappedFile, base) &&
           offsetof(W, real) == offsetof(WrappedFile, real);
}

inline sqlite3_file* realFile(sqlite3_file* file)
{
    return reinterpret_cast<WrappedFile*>(file)->real;
}

// File calls handed straight to the real file.
int passRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset);
int passWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset);
int passTruncate(sqlite3_file* file, sqlite3_int64 size);
int passSync(sqlite3_file* file, int flags);
int passFileSize(sqlite3_file* file, sqlite3_int64* size);
int passCheckReservedLock(sqlite3_file* file, int* out);
int passFileControl(sqlite3_file* file, int op, void* arg);
int passSectorSize(sqlite3_file* file);
int passDeviceCharacteristics(sqlite3_file* file);
int passShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out);
int passShmLock(sqlite3_file* file, int offset, int n, int flags);
void passShmBarrier(sqlite3_file* file);
int passShmUnmap(sqlite3_file* file, int deleteFlag);
int passFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out);
int passUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page);

// Opens the real file of a wrapping file of `wrapperSize` bytes. On failure
// what was opened is closed and the wrapping file is left closed (no
// methods), as SQLite expects.
int openReal(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, std::size_t wrapperSize,
             int flags, int* outFlags);

using OpenCall = int (*)(sqlite3_vfs*, const char*, sqlite3_file*, int, int*);
// Fills and registers (not as the default) a file system called `name` that
// opens files with `open` and hands every other call to the default file
// system. Call it once.
void registerWrapping(sqlite3_vfs& vfs, const char* name, std::size_t wrapperSize, OpenCall open);

} // namespace pinwell::store::vfs
