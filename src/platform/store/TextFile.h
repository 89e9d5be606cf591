#pragma once

#include "platform/store/Utf8Cut.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace pinwell::store {

// A plain text file read or written one line at a time, in UTF-8.
//
// Reading accepts CR LF and a bare LF as line ends and hands each line back
// without its line end; a line longer than MaxLineLength characters is cut
// there (never inside a character) and the rest of it is skipped, so a file
// without line breaks cannot make the reader hold more than one line's worth.
// A UTF-8 byte order mark at the very start is dropped.
//
// Writing creates (or empties) a file, or appends to one, and ends every line
// with CR LF. Writes go straight to the system and close() syncs the file, so
// a full disk or a failing device is reported by the call that met it rather
// than lost in a buffer.
//
// Every operation returns a StoreError code: 0, 2 when the file or its folder
// does not exist, 33 when reading past the last line, 90 for any other
// failure. errorText() then holds the system's description of the failure.
class TextFile
{
public:
    static constexpr int MaxLineLength = 25000;

    TextFile() = default;
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    [[nodiscard]] int openForReading(const QString& path);
    // Creates the file, emptying it when it exists.
    [[nodiscard]] int create(const QString& path);
    // Opens the file to add lines at its end, creating it when missing.
    [[nodiscard]] int openForAppend(const QString& path);

    // The next line, without its line end. 33 after the last line.
    [[nodiscard]] int readLine(QString* line);
    // Writes `line` and CR LF. Line breaks inside `line` are written as they are.
    [[nodiscard]] int appendLine(const QString& line);

    // Syncs a written file and closes it; a failure to get the data onto the
    // disk is reported here. Closing a closed file returns 0.
    [[nodiscard]] int close();

    bool isOpen() const { return m_file.isOpen(); }
    QString fileName() const { return m_file.fileName(); }
    QString errorText() const { return m_errorText; }

private:
    int openFile(const QString& path, QIODevice::OpenMode mode, bool forWriting);
    int fail(int code);
    bool fillBuffer(); // false at the end of the file or on a read error

    QFile m_file;
    bool m_writing = false;
    bool m_atStart = true;
    bool m_readError = false;
    QByteArray m_buffer; // bytes read ahead of the current position
    qsizetype m_pos = 0; // first unread byte of m_buffer
    QString m_errorText;
};

} // namespace pinwell::store
