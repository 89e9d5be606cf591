#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>

namespace pinwell::sync {

// How the client reaches the server: "FTPPassive" 0, 1 and 2.
enum class FtpTransfer { Active = 0, Passive = 1, Secure = 2 };

struct FtpLogin
{
    QString host;
    int port = 0; // 0: 21
    QString user;
    QString password;
    FtpTransfer transfer = FtpTransfer::Active;
    // A PEM file of the certificates a secure server's certificate may chain
    // to; blank: the system's store.
    QString certificateFile;
    // curl's trace of the session; blank for none. PASS is masked.
    QString traceFile;
};

// What an operation gave: code 0 on success, otherwise curl's error code and
// a text for the user (never holding the password).
struct FtpResult
{
    int code = 0;
    int reply = 0; // the server's last reply code (550, 452, ...), 0 if none
    QString text;
    bool ok() const { return code == 0; }
};

// An FTP session on libcurl: one easy handle, so one login, for the life of
// the object, changed into one directory. Every call blocks; it belongs to
// one thread at a time (the synchronisation run's worker).
//
// Bounds: connecting gives up after connectTimeout seconds, a reply that
// does not come within replyTimeout seconds ends the operation, and so does
// a transfer that moves less than one byte a second for stallTimeout seconds.
class FtpClient
{
public:
    FtpClient();
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // Refuses control characters in what goes into a command line or the
    // URL: a CR or LF there would add commands of its own. Empty when fine,
    // else which value is refused.
    static QString refusedValue(const FtpLogin& login, const QString& directory);
    // The URL path of a directory: each part percent-encoded; a leading "/"
    // is the server's root, otherwise the login directory is the base.
    static QByteArray directoryPath(const QString& directory);

    void setTimeouts(int connectSeconds, int replySeconds, int stallSeconds);

    // Logs in (and, with TLS, checks the certificate and the host name).
    FtpResult connect(const FtpLogin& login);
    // Changes into the directory for every later operation; blank: the
    // login directory.
    FtpResult changeDirectory(const QString& directory);
    // Byte-for-byte transfers of whole files.
    FtpResult put(const QString& localFile, const QString& remoteName);
    FtpResult get(const QString& remoteName, const QString& localFile);
    // The size of a remote file (SIZE); -1 on failure.
    qint64 size(const QString& remoteName, FtpResult* result = nullptr);
    FtpResult rename(const QString& from, const QString& to);
    // The names in the directory (NLST), without paths; an empty directory
    // gives an empty list.
    FtpResult list(QStringList& names);
    // DELE; when ignoreFailure a missing file is no error.
    FtpResult remove(const QString& remoteName, bool ignoreFailure = false);
    void logout();

    bool isConnected() const;
    // False when curl could not be started.
    bool isReady() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace pinwell::sync
