/*
 * Runs FTP operations through one libcurl easy handle owned by FtpClient::Impl. connect() checks
 * the login, builds the base URL and logs in with a request that transfers no body. Each later
 * call (changeDirectory, put, get, size, rename, list, remove) refuses until that has succeeded.
 * Each one then rebuilds all options through Impl::prepare() and runs Impl::perform(), which turns
 * curl's outcome and the server's reply code into an FtpResult. The current directory is kept as a
 * URL path joined to the base on every request. logout() frees the handle and the trace file, and
 * a later connect() creates a new handle.
 */
#include "sync/FtpClient.h"

#include <QFile>
#include <QUrl>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <mutex>

namespace pinwell::sync {

namespace {

// curl_global_init is to run once per process before handles are used; call_once makes every
// FtpClient share that one initialisation.
void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// True for any C0 control character or DEL; a CR or LF in a value would end or split an FTP
// command line.
bool hasControlCharacter(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

// The trace: what curl says and the command lines both ways, never the
// password and never file data.
int traceLine(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    // The trace file comes in as the debug data; without one, nothing is written.
    auto* file = static_cast<std::FILE*>(user);
    if (!file)
        return 0;
    const char* prefix = nullptr;
    switch (type) {
    case CURLINFO_TEXT:
        prefix = "* ";
        break;
    case CURLINFO_HEADER_IN:
        prefix = "< ";
        break;
    case CURLINFO_HEADER_OUT:
        prefix = "> ";
        break;
    default:
        // Data in and out (file contents, listings) and SSL data are left out of the trace.
        return 0;
    }
    QByteArray text(data, qsizetype(size));
    // The outgoing PASS command is replaced whole, so the password is never written.
    if (type == CURLINFO_HEADER_OUT && text.startsWith("PASS"))
        text = "PASS ****\r\n";
    std::fputs(prefix, file);
    std::fwrite(text.constData(), 1, size_t(text.size()), file);
    // Each record ends on its own line, even when curl's text has no newline.
    if (!text.endsWith('\n'))
        std::fputc('\n', file);
    // The flush comes at once, so the trace holds every line so far even if the program stops in
    // the middle of a transfer.
    std::fflush(file);
    return 0;
}

size_t readFromFile(char* buffer, size_t size, size_t count, void* user)
{
    auto* file = static_cast<std::FILE*>(user);
    // Returns the bytes read. A 0 at end of file ends the upload normally, while a read error
    // aborts it.
    const size_t n = std::fread(buffer, 1, size * count, file);
    if (n == 0 && std::ferror(file))
        return CURL_READFUNC_ABORT;
    return n;
}

size_t appendToBytes(char* data, size_t size, size_t count, void* user)
{
    auto* bytes = static_cast<QByteArray*>(user);
    // A listing that goes on past a few megabytes is not a directory of ours.
    if (bytes->size() > (8 << 20))
        return 0;
    // The limit 8 << 20 is 8 MiB. The 0 returned above is less than curl offered, which makes curl
    // end the listing with a write error.
    bytes->append(data, qsizetype(size * count));
    return size * count;
}

size_t writeToFile(char* data, size_t size, size_t count, void* user)
{
    auto* file = static_cast<std::FILE*>(user);
    // A short write from fwrite, such as on a full disk, likewise ends curl's transfer with a
    // write error.
    return std::fwrite(data, 1, size * count, file);
}

// The default sink for operations whose body is not wanted: it accepts everything and drops it.
size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// Owns a curl command list and frees it when it leaves scope, so it must outlive the perform()
// that uses it.
struct SList
{
    curl_slist* list = nullptr;
    ~SList() { curl_slist_free_all(list); }
    void add(const QByteArray& line) { list = curl_slist_append(list, line.constData()); }
};

// Percent-encodes every byte outside the unreserved characters, so a '/' inside a name stays part
// of the name and does not open a subdirectory.
QByteArray encodedName(const QString& name)
{
    return QUrl::toPercentEncoding(name);
}

} // namespace

struct FtpClient::Impl
{
    CURL* curl = nullptr;
    FtpLogin login;
    QByteArray base;      // scheme, host and port, with the trailing "/"
    QByteArray directory; // the directory's URL path with a trailing "/", or empty
    std::FILE* trace = nullptr;
    // curl writes its detailed failure message here. prepare() empties it so a stale message is
    // not reported.
    char error[CURL_ERROR_SIZE] = {};
    // The start of the current stall window and the bytes moved by then; prepare() resets both for
    // each request.
    std::chrono::steady_clock::time_point stallMarkTime;
    curl_off_t stallMarkBytes = 0;
    bool stalled = false;
    // All three are in seconds. setTimeouts() replaces them, and prepare() applies them to each
    // request.
    int connectTimeout = 64;
    int replyTimeout = 30;
    int stallTimeout = 60;
    // Set only by a successful connect(); every other operation refuses while it is false.
    bool connected = false;

    ~Impl()
    {
        if (curl)
            curl_easy_cleanup(curl);
        if (trace)
            std::fclose(trace);
    }

    // The options of every operation, after the last one's were cleared.
    void prepare(const QByteArray& path)
    {
        // Without the reset, options of the previous operation (UPLOAD, NOBODY, POSTQUOTE,
        // DIRLISTONLY, read or write callbacks) would carry over into this one.
        curl_easy_reset(curl);
        error[0] = 0;
        const QByteArray url = base + directory + path;
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
        // NOSIGNAL keeps curl from using signals for its timeouts, which matters in a program with
        // several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
        const QByteArray user = login.user.toUtf8();
        const QByteArray password = login.password.toUtf8();
        // The whole name and password, and never inside the URL.
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.isEmpty() ? "anonymous" : user.constData());
        // curl copies string options, so the local user and password arrays may go when prepare()
        // returns.
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(connectTimeout));
        curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(replyTimeout));
        // A stalled transfer is caught by the progress callback, which can
        // say so in its own words.
        stallMarkTime = std::chrono::steady_clock::now();
        stallMarkBytes = 0;
        stalled = false;
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, watchStall);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L); // TYPE I: byte for byte
        // curl changes into each path part with its own CWD, which is how a leading "%2F" from
        // directoryPath() becomes a change to the server's root.
        curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_MULTICWD));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
        // Whole data files: large buffers cost fewer trips through the callbacks.
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 64L * 1024);
        curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
        switch (login.transfer) {
        case FtpTransfer::Active:
            // "-" lets curl take the local address of the control connection for the PORT data
            // connection.
            curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
            break;
        case FtpTransfer::Passive:
            break;
        case FtpTransfer::Secure: {
            // curl only does FTPS with passive data connections.
            curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
            // The value 2 requires the server's certificate to name the host being connected to.
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
            // Without a certificate file, curl verifies against its default CA bundle.
            if (!login.certificateFile.trimmed().isEmpty()) {
                const QByteArray ca = QFile::encodeName(login.certificateFile.trimmed());
                curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
            }
            break;
        }
        }
        // Tracing is set again on every request because the reset above removes it.
        if (trace) {
            curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, traceLine);
            curl_easy_setopt(curl, CURLOPT_DEBUGDATA, trace);
            curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
        }
    }

    // Ends a transfer that moved less than one byte a second over the last
    // stallTimeout seconds.
    static int watchStall(void* user, curl_off_t, curl_off_t downloaded, curl_off_t,
                          curl_off_t uploaded)
    {
        auto* self = static_cast<Impl*>(user);
        const auto now = std::chrono::steady_clock::now();
        const curl_off_t moved = downloaded + uploaded;
        // The check runs once per stall window. For example, with 60 seconds, a window in which
        // fewer than 60 bytes moved ends the transfer; otherwise the window restarts at now with
        // the current byte count.
        if (now - self->stallMarkTime < std::chrono::seconds(self->stallTimeout))
            return 0;
        if (moved - self->stallMarkBytes < curl_off_t(self->stallTimeout)) {
            self->stalled = true;
            // A nonzero return aborts the transfer. perform() then sees stalled and reports a
            // timeout.
            return 1;
        }
        self->stallMarkTime = now;
        self->stallMarkBytes = moved;
        return 0;
    }

    FtpResult perform()
    {
        FtpResult r;
        r.code = int(curl_easy_perform(curl));
        // This is checked first: curl reports the callback's abort as its own error, which is
        // replaced here by a timeout and a message that names the stall.
        if (stalled) {
            r.code = CURLE_OPERATION_TIMEDOUT;
            r.text = QStringLiteral("The transfer stalled: less than one byte a second for %1 "
                                    "seconds.")
                         .arg(stallTimeout);
            return r;
        }
        long reply = 0;
        // The last FTP reply code is kept even on success, for callers that look at it.
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply);
        r.reply = int(reply);
        if (r.code != CURLE_OK) {
            r.text = QString::fromUtf8(error[0] ? error : curl_easy_strerror(CURLcode(r.code)));
            // For example, a text that already holds "530" gets nothing added, while one without
            // it gets " (server reply 530)".
            if (r.reply >= 400 && !r.text.contains(QString::number(r.reply)))
                r.text += QStringLiteral(" (server reply %1)").arg(r.reply);
        }
        return r;
    }

    // Used for refusals before curl runs: CURLE_FAILED_INIT with the given text and the reply left
    // at its default.
    static FtpResult failure(const QString& text)
    {
        FtpResult r;
        r.code = CURLE_FAILED_INIT;
        r.text = text;
        return r;
    }
};

FtpClient::FtpClient() : d(std::make_unique<Impl>())
{
    initialiseCurlOnce();
    // This may give null. connect() tries again, and every other operation refuses on a null
    // handle.
    d->curl = curl_easy_init();
}

FtpClient::~FtpClient() = default;

// Returns the first reason a value is refused, or an empty string when all pass. The host must be
// free of whitespace and URL delimiters and must not be empty; the other values must only be free
// of control characters.
QString FtpClient::refusedValue(const FtpLogin& login, const QString& directory)
{
    if (hasControlCharacter(login.host))
        return QStringLiteral("the FTP address holds a control character");
    for (QChar c : login.host)
        if (c.isSpace() || c == u'/' || c == u'@' || c == u'?' || c == u'#' || c == u'%' ||
            c == u'\\')
            return QStringLiteral("the FTP address holds a character a host name cannot have");
    // Emptiness is checked on the trimmed host after the character checks, so a host of only
    // spaces is refused by the space check first.
    if (login.host.trimmed().isEmpty())
        return QStringLiteral("no FTP address is set");
    if (hasControlCharacter(login.user))
        return QStringLiteral("the user name holds a control character");
    if (hasControlCharacter(login.password))
        return QStringLiteral("the password holds a control character");
    if (hasControlCharacter(directory))
        return QStringLiteral("the directory holds a control character");
    return {};
}

// Examples: "/a/b" gives "%2Fa/b/", "a b/c" gives "a%20b/c/", "/" gives "%2F/", and an empty
// directory gives an empty path (the login directory).
QByteArray FtpClient::directoryPath(const QString& directory)
{
    QByteArray path;
    QString dir = directory;
    if (dir.startsWith(u'/')) {
        path = "%2F"; // from the server's root, not the login directory
        dir = dir.mid(1);
    }
    for (const QString& part : dir.split(u'/', Qt::SkipEmptyParts)) {
        if (!path.isEmpty() && !path.endsWith('/') && path != "%2F")
            path += '/';
        path += encodedName(part);
    }
    if (!path.isEmpty())
        path += '/';
    return path;
}

void FtpClient::setTimeouts(int connectSeconds, int replySeconds, int stallSeconds)
{
    d->connectTimeout = connectSeconds;
    d->replyTimeout = replySeconds;
    d->stallTimeout = stallSeconds;
}

FtpResult FtpClient::connect(const FtpLogin& login)
{
    if (!d->curl)
        d->curl = curl_easy_init();
    if (!d->curl)
        return Impl::failure(QStringLiteral("curl could not be started"));
    const QString refused = refusedValue(login, QString());
    if (!refused.isEmpty())
        return Impl::failure(QStringLiteral("Refused: ") + refused + QStringLiteral("."));
    d->login = login;
    if (!login.traceFile.isEmpty() && !d->trace)
        d->trace = std::fopen(QFile::encodeName(login.traceFile).constData(), "a");
    // toAce turns an international host name into its ASCII form; when it gives nothing, the
    // trimmed host is used as UTF-8.
    QByteArray host = QUrl::toAce(login.host.trimmed());
    if (host.isEmpty())
        host = login.host.trimmed().toUtf8();
    // A colon marks an IPv6 address, which the URL needs in brackets: "::1" becomes "[::1]".
    if (host.contains(':') && !host.startsWith('['))
        host = '[' + host + ']';
    const int port = login.port > 0 ? login.port : 21;
    d->base = "ftp://" + host + ':' + QByteArray::number(port) + '/';
    d->directory.clear();
    d->prepare(QByteArray());
    // With NOBODY on the bare base URL, curl connects and logs in without transferring a file,
    // which tests the login.
    curl_easy_setopt(d->curl, CURLOPT_NOBODY, 1L);
    const FtpResult r = d->perform();
    // A failed login leaves the client disconnected, so every other operation refuses.
    d->connected = r.ok();
    return r;
}

FtpResult FtpClient::changeDirectory(const QString& directory)
{
    if (!d->curl || !d->connected)
        return Impl::failure(QStringLiteral("Not connected to the FTP server."));
    if (hasControlCharacter(directory))
        return Impl::failure(QStringLiteral("Refused: the directory holds a control character."));
    // The new path is tried with a request that transfers no body. On failure the previous
    // directory is restored, so later requests keep using it.
    const QByteArray before = d->directory;
    d->directory = directoryPath(directory);
    d->prepare(QByteArray());
    curl_easy_setopt(d->curl, CURLOPT_NOBODY, 1L);
    const FtpResult r = d->perform();
    if (!r.ok())
        d->directory = before;
    return r;
}

FtpResult FtpClient::put(const QString& localFile, const QString& remoteName)
{
    if (!d->curl || !d->connected)
        return Impl::failure(QStringLiteral("Not connected to the FTP server."));
    std::FILE* file = std::fopen(QFile::encodeName(localFile).constData(), "rb");
    if (!file)
        return Impl::failure(QStringLiteral("Cannot read %1: %2")
                                 .arg(localFile, QString::fromLocal8Bit(std::strerror(errno))));
    std::fseek(file, 0, SEEK_END);
    // This length goes to curl in advance as the upload size.
    const long length = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    // The remote name is percent-encoded as one path part under the current directory.
    d->prepare(encodedName(remoteName));
    curl_easy_setopt(d->curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(d->curl, CURLOPT_READFUNCTION, readFromFile);
    curl_easy_setopt(d->curl, CURLOPT_READDATA, file);
    curl_easy_setopt(d->curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(length));
    const FtpResult r = d->perform();
    std::fclose(file);
    return r;
}

FtpResult FtpClient::get(const QString& remoteName, const QString& localFile)
{
    if (!d->curl || !d->connected)
        return Impl::failure(QStringLiteral("Not connected to the FTP server."));
    std::FILE* file = std::fopen(QFile::encodeName(localFile).constData(), "wb");
    if (!file)
        return Impl::failure(QStringLiteral("Cannot write %1: %2")
                                 .arg(localFile, QString::fromLocal8Bit(std::strerror(errno))));
    std::setvbuf(file, nullptr, _IOFBF, 1 << 20); // whole megabytes to the disk at a time
    d->prepare(encodedName(remoteName));
    curl_easy_setopt(d->curl, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(d->curl, CURLOPT_WRITEDATA, file);
    FtpResult r = d->perform();
    // A full disk may only show when the last buffer reaches it. (No fsync
    // here: the file is staged and synced again when it replaces anything.)
    const bool flushed = std::fflush(file) == 0;
    const int closed = std::fclose(file);
    // A transfer that curl reported as good becomes a write error when the final flush or close
    // fails; an earlier curl error is kept as it was.
    if (r.ok() && (!flushed || closed != 0)) {
        r.code = CURLE_WRITE_ERROR;
        r.text = QStringLiteral("Cannot write %1: %2")
                     .arg(localFile, QString::fromLocal8Bit(std::strerror(errno)));
    }
    return r;
}

qint64 FtpClient::size(const QString& remoteName, FtpResult* result)
{
    if (!d->curl || !d->connected) {
        if (result)
            *result = Impl::failure(QStringLiteral("Not connected to the FTP server."));
        return -1;
    }
    d->prepare(encodedName(remoteName));
    // With NOBODY on a file, curl asks the server for its size without downloading it.
    curl_easy_setopt(d->curl, CURLOPT_NOBODY, 1L);
    const FtpResult r = d->perform();
    if (result)
        *result = r;
    if (!r.ok())
        return -1;
    curl_off_t length = -1;
    curl_easy_getinfo(d->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // This is also -1 when the server gave no size.
    return qint64(length);
}

FtpResult FtpClient::rename(const QString& from, const QString& to)
{
    if (!d->curl || !d->connected)
        return Impl::failure(QStringLiteral("Not connected to the FTP server."));
    // The commands run after the change into the directory, so the names
    // are the directory's.
    SList commands;
    // The names go out as UTF-8 and are not percent-encoded, because they travel in commands, not
    // in the URL.
    commands.add("RNFR " + from.toUtf8());
    commands.add("RNTO " + to.toUtf8());
    d->prepare(QByteArray());
    curl_easy_setopt(d->curl, CURLOPT_NOBODY, 1L);
    // POSTQUOTE commands run after the request on the directory's URL, which transfers no body.
    curl_easy_setopt(d->curl, CURLOPT_POSTQUOTE, commands.list);
    return d->perform();
}

FtpResult FtpClient::list(QStringList& names)
{
    names.clear();
    if (!d->curl || !d->connected)
        return Impl::failure(QStringLiteral("Not connected to the FTP server."));
    QByteArray listing;
    d->prepare(QByteArray());
    // DIRLISTONLY asks for names only (NLST), one per line.
    curl_easy_setopt(d->curl, CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(d->curl, CURLOPT_WRITEFUNCTION, appendToBytes);
    curl_easy_setopt(d->curl, CURLOPT_WRITEDATA, &listing);
    const FtpResult r = d->perform();
    if (!r.ok())
        return r;
    // Splitting on '\n' and trimming also drops the '\r' of CRLF line ends; empty lines are
    // skipped.
    for (QByteArray line : listing.split('\n')) {
        line = line.trimmed();
        // Some servers answer NLST with paths.
        if (const qsizetype slash = line.lastIndexOf('/'); slash >= 0)
            line = line.mid(slash + 1);
        if (!line.isEmpty())
            names << QString::fromUtf8(line);
    }
    return r;
}

FtpResult FtpClient::remove(const QString& remoteName, bool ignoreFailure)
{
    if (!d->curl || !d->connected)
        return Impl::failure(QStringLiteral("Not connected to the FTP server."));
    SList commands;
    // "*": curl goes on when the command fails.
    commands.add((ignoreFailure ? "*DELE " : "DELE ") + remoteName.toUtf8());
    d->prepare(QByteArray());
    curl_easy_setopt(d->curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(d->curl, CURLOPT_POSTQUOTE, commands.list);
    return d->perform();
}

void FtpClient::logout()
{
    if (d->curl) {
        curl_easy_cleanup(d->curl); // sends QUIT on the open connection
        d->curl = nullptr;
    }
    // The next connect() has to create a new handle before any other operation can run.
    d->connected = false;
    if (d->trace) {
        std::fclose(d->trace);
        d->trace = nullptr;
    }
}

// True while a curl handle exists, even when not logged in; after logout() it is false until
// connect() makes a new one.
bool FtpClient::isReady() const
{
    return d->curl != nullptr;
}

bool FtpClient::isConnected() const
{
    return d->connected;
}

} // namespace pinwell::sync
