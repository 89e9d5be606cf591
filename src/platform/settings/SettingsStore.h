#pragma once

#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace pinwell::platform {

// The current user's settings: named text values in a main key and its
// subkeys ("Email", "WindowSettings/GeneralError"), kept in
// $XDG_CONFIG_HOME/Hollin/Pinwell.conf (~/.config when unset).
//
// - Value and subkey names compare without regard to letter case; writing an
//   existing value under another spelling changes that value and keeps its
//   first spelling.
// - A value that does not exist reads as an empty text (readInt: 0). Reading
//   never creates anything.
// - Every change is one atomic replacement of the file, made under a lock
//   after reading the file again, so changes from other processes (and other
//   stores in this process) are never lost.
// - Reads are served from the parsed file, which is read again only when the
//   file on disk has changed.
// - Nothing is reported: a file that cannot be read reads as empty, a change
//   that cannot be written is dropped (the bool results exist for tests and
//   diagnostics; callers may ignore them). An existing file that cannot be
//   read is never replaced.
//
// Safe to use from several threads.
class SettingsStore
{
public:
    // The current user's store. The file's place is worked out from
    // XDG_CONFIG_HOME at every call, so a test can point it elsewhere.
    SettingsStore();
    // A store kept in the given file.
    explicit SettingsStore(const QString& filePath);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // One store of the current user shared by the whole process (its cache
    // is shared too).
    static SettingsStore& user();

    // $XDG_CONFIG_HOME/Hollin/Pinwell.conf; ~/.config stands in for an unset
    // or relative XDG_CONFIG_HOME.
    static QString userFilePath();

    // The file this store reads and writes at the moment.
    QString filePath() const;

    // subkey: "" (or a null QString) for the main key, else a path of names
    // separated by "/" or "\\".
    QString read(const QString& subkey, const QString& name) const;
    // The value as a decimal number; absent, empty or not a number gives 0.
    int readInt(const QString& subkey, const QString& name) const;

    bool write(const QString& subkey, const QString& name, const QString& value);
    // Numbers are stored as their decimal digits.
    bool writeNumber(const QString& subkey, const QString& name, long long value);
    // Several values of one subkey in one replacement of the file.
    bool writeValues(const QString& subkey,
                     const std::vector<std::pair<QString, QString>>& nameValues);
    // Deleting a value that does not exist is not an error.
    bool remove(const QString& subkey, const QString& name);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace pinwell::platform
