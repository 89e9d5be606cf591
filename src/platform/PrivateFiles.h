#pragma once

#include <QByteArray>
#include <QString>
#include <sys/types.h>

namespace pinwell::platform {

// The notes files are enciphered with a fixed, published owner password, so
// their file mode is all that keeps other local users out: everything the
// program writes beside them is created for the owner alone.

constexpr mode_t PrivateFileMode = 0600;
constexpr mode_t PrivateDirectoryMode = 0700;

// Creates the directory and any missing parents with mode 0700 whatever the
// umask. True when the directory exists afterwards.
bool makePrivateDirectory(const QString& path);

// Opens (creating when missing) a file for the owner alone: a new file gets
// 0600, and with `makePrivate` an existing one is set to 0600 too. The
// descriptor, or -1 with errno set.
int openPrivateFile(const QString& path, int flags, bool makePrivate = true);

// Makes an empty file with mode 0600 unless one is there already, so a
// program that creates the file itself (SQLite) finds it private. True when
// the file exists afterwards.
bool precreatePrivateFile(const QString& path);

// Sets the program's own files in the data directory (the notes files and
// their journals, roll-back copies, set-aside copies, rescue files) to 0600
// when others may read them. The directory itself is set to 0700 only when
// it is the program's own (`ownDirectory`): a folder the user chose may be
// shared with other things on purpose. Returns how many modes were changed.
int makeDataFilesPrivate(const QString& dataDirectory, bool ownDirectory);

// Whether a file name is one of the program's own files in the data directory.
bool isProgramDataFile(const QString& fileName);

// The process creates files for the owner only (umask 077) from the start,
// on top of the explicit modes above. Programs it starts for the user (a
// browser, a mail program) get the user's own umask back, see the scope.
void usePrivateUmask();

// While alive, the user's original umask is in force, for starting another
// program that must not inherit the private one.
class UserUmaskScope
{
public:
    UserUmaskScope();
    ~UserUmaskScope();
    UserUmaskScope(const UserUmaskScope&) = delete;
    UserUmaskScope& operator=(const UserUmaskScope&) = delete;

private:
    mode_t m_restore;
    bool m_active;
};

} // namespace pinwell::platform
