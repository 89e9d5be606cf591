#pragma once

#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>
#include <sys/types.h>

namespace pinwell::testing {

// The test FTP server (tests/support/ftp_server.py, pyftpdlib) on a free
// loopback port, run by /usr/bin/python3 and ended by its process id when
// the object goes. One user whose home is root(); with tls the server wants
// explicit TLS and shows a certificate made for 127.0.0.1 and localhost,
// which certificateFile() holds.
class FtpServer
{
public:
    struct Options
    {
        bool tls = false;
        QString user = QStringLiteral("user");
        QString password = QStringLiteral("secret");
    };
    FtpServer();
    explicit FtpServer(const Options& options);
    ~FtpServer();
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    // False when the server did not come up (error() says why).
    bool isRunning() const { return m_port > 0; }
    QString error() const { return m_error; }
    int port() const { return m_port; }
    pid_t pid() const { return m_pid; }
    QString root() const;
    QString certificateFile() const;
    // The faults the server meets from now on (see ftp_server.py):
    // {"cut_stor": n}, {"cut_retr": n}, {"full": true},
    // {"no_rename_over": true}, {"throttle": bytes per second},
    // {"stall_retr": n}.
    void setFaults(const QJsonObject& faults);
    // How many control connections the server took, and how many of them
    // logged in, since it started.
    int connections() const;
    int logins() const;
    // Ends the server at once (SIGKILL), as a server that goes away.
    void kill();

private:
    void start(const Options& options);
    int events(const QByteArray& event) const;

    QTemporaryDir m_dir;
    pid_t m_pid = 0;
    int m_port = 0;
    QString m_error;
};

} // namespace pinwell::testing
