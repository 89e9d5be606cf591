#include "platform/store/TextFile.h"

#include "platform/store/StoreError.h"
#include "platform/store/Utf8Cut.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace pinwell::store {

namespace {
constexpr qint64 ReadChunk = 64 * 1024;
// A UTF-8 character takes at most four bytes, so this many bytes always hold
// the first MaxLineLength characters of a line in full.
constexpr qsizetype MaxLineBytes = qsizetype(TextFile::MaxLineLength) * 4;
} // namespace

TextFile::~TextFile()
{
    // A writer that cares whether its lines reached the disk closes first
    // and reads the code; here nothing is left to tell.
    (void)close();
}

int TextFile::fail(int code)
{
    m_errorText = m_file.errorString();
    return code;
}

int TextFile::openFile(const QString& path, QIODevice::OpenMode mode, bool forWriting)
{
    (void)close(); // the file being replaced was only read, or its error was reported
    m_errorText.clear();
    m_buffer.clear();
    m_pos = 0;
    m_atStart = true;
    m_readError = false;
    m_writing = forWriting;
    m_file.setFileName(path);
    m_file.unsetError();

    if (path.isEmpty()) {
        m_errorText = QStringLiteral("No file name given");
        return FileNotFound;
    }
    const QFileInfo info(path);
    // Missing is told apart from other failures before opening: for reading
    // the file itself, for writing the folder it goes into.
    if (!forWriting && !info.exists()) {
        m_errorText = QStringLiteral("No such file");
        return FileNotFound;
    }
    if (forWriting && !info.absoluteDir().exists()) {
        m_errorText = QStringLiteral("No such folder");
        return FileNotFound;
    }
    if (info.isDir()) {
        m_errorText = QStringLiteral("Is a folder");
        return FileSystemError;
    }
    // What is written is a note's text: the file is the owner's alone.
    const QFileDevice::Permissions privateMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!(forWriting ? m_file.open(mode, privateMode) : m_file.open(mode)))
        return fail(QFileInfo::exists(path) || forWriting ? FileSystemError : FileNotFound);
    if (forWriting && (mode & QIODevice::Truncate))
        ::fchmod(m_file.handle(), S_IRUSR | S_IWUSR);
    return NoError;
}

int TextFile::openForReading(const QString& path)
{
    return openFile(path, QIODevice::ReadOnly, false);
}

int TextFile::create(const QString& path)
{
    return openFile(path, QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered, true);
}

int TextFile::openForAppend(const QString& path)
{
    return openFile(path, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, true);
}

bool TextFile::fillBuffer()
{
    if (m_readError)
        return false;
    m_buffer.remove(0, m_pos);
    m_pos = 0;
    const qsizetype had = m_buffer.size();
    m_buffer.resize(had + ReadChunk);
    const qint64 got = m_file.read(m_buffer.data() + had, ReadChunk);
    if (got < 0) {
        m_buffer.resize(had);
        m_readError = true;
        m_errorText = m_file.errorString();
        return false;
    }
    m_buffer.resize(had + got);
    // A byte order mark is three bytes, so the first read of a file that
    // has one always holds it whole.
    if (m_atStart) {
        m_atStart = false;
        if (m_buffer.startsWith("\xEF\xBB\xBF"))
            m_pos = 3;
    }
    return got > 0;
}

int TextFile::readLine(QString* line)
{
    if (!m_file.isOpen() || m_writing) {
        m_errorText = QStringLiteral("File not open for reading");
        return FileSystemError;
    }
    QByteArray bytes;
    bool sawAny = false;
    bool ended = false; // the line ended with LF
    bool cut = false;
    while (!ended) {
        if (m_pos >= m_buffer.size()) {
            if (!fillBuffer()) {
                if (m_readError)
                    return FileSystemError;
                break;
            }
            continue;
        }
        const qsizetype lf = m_buffer.indexOf('\n', m_pos);
        const qsizetype end = lf < 0 ? m_buffer.size() : lf;
        const qsizetype room = MaxLineBytes - bytes.size();
        const qsizetype take = end - m_pos;
        if (take > room) {
            cut = true;
            if (room > 0)
                bytes.append(m_buffer.constData() + m_pos, room);
        } else {
            bytes.append(m_buffer.constData() + m_pos, take);
        }
        sawAny = true;
        m_pos = lf < 0 ? end : lf + 1;
        ended = lf >= 0;
    }
    if (!sawAny)
        return NoMoreRecords;
    if (!cut && bytes.endsWith('\r'))
        bytes.chop(1);
    *line = cutToCharacters(QString::fromUtf8(bytes), MaxLineLength);
    return NoError;
}

int TextFile::appendLine(const QString& line)
{
    if (!m_file.isOpen() || !m_writing) {
        m_errorText = QStringLiteral("File not open for writing");
        return FileSystemError;
    }
    QByteArray data = line.toUtf8();
    data.append("\r\n", 2);
    qsizetype done = 0;
    while (done < data.size()) {
        const qint64 n = m_file.write(data.constData() + done, data.size() - done);
        if (n <= 0)
            return fail(FileSystemError);
        done += n;
    }
    return NoError;
}

int TextFile::close()
{
    if (!m_file.isOpen())
        return NoError;
    int rc = NoError;
    if (m_writing) {
        // Data the system accepted can still fail to reach the disk (quota,
        // network file systems); fsync brings that failure to this call.
        // Devices and pipes that cannot be synced answer EINVAL: nothing lost.
        if (!m_file.flush()) {
            rc = fail(FileSystemError);
        } else if (::fsync(m_file.handle()) != 0 && errno != EINVAL && errno != EROFS) {
            m_errorText = QString::fromLocal8Bit(std::strerror(errno));
            rc = FileSystemError;
        }
    }
    m_file.close();
    if (rc == NoError && m_file.error() != QFileDevice::NoError)
        rc = fail(FileSystemError);
    m_buffer.clear();
    m_pos = 0;
    return rc;
}

} // namespace pinwell::store
