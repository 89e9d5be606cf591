/*
 * Runs the Python FTP server script as a child process for one test and talks to it only through
 * files and signals. start() forks and execs /usr/bin/python3 with the script, the root, the
 * credentials and two file paths inside m_dir. It then reads the child's first stdout line, which
 * must be "PORT n"; otherwise m_port stays 0 and m_error is set. setFaults() writes the faults
 * file the script was given, and events() counts lines in the events file the script appends to.
 * kill() and the destructor end the child by m_pid, reap it and leave m_pid at 0, so neither
 * repeats the other's work.
 */
#include "support/FtpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pinwell::testing {

namespace {
QString scriptPath()
{
    // A path fixed at build time by the PINWELL_FTP_SERVER_SCRIPT macro.
    return QStringLiteral(PINWELL_FTP_SERVER_SCRIPT);
}

// One certificate for every TLS server of the process: making a key takes
// a moment.
QString certificateDirectory()
{
    // Created on the first call and removed when the process exits; every TLS server is passed
    // this same directory after --tls.
    static QTemporaryDir dir;
    return dir.path();
}
} // namespace

FtpServer::FtpServer() : FtpServer(Options{}) {}

FtpServer::FtpServer(const Options& options)
{
    start(options);
}

FtpServer::~FtpServer()
{
    // Asks politely first: 100 polls 20 ms apart give the server about two seconds to exit before
    // SIGKILL, and waitpid reaps it so no zombie remains.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = 0;
                return;
            }
            ::usleep(20000);
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
    }
}

QString FtpServer::root() const
{
    return m_dir.filePath(QStringLiteral("root"));
}

QString FtpServer::certificateFile() const
{
    return certificateDirectory() + QStringLiteral("/cert.pem");
}

void FtpServer::setFaults(const QJsonObject& faults)
{
    const QString path = m_dir.filePath(QStringLiteral("faults.json"));
    // Written under a temporary name and renamed into place, so the server never reads a
    // half-written faults file; the remove is needed because QFile::rename does not overwrite.
    QFile f(path + QStringLiteral(".new"));
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QJsonDocument(faults).toJson());
        f.close();
        QFile::remove(path);
        QFile::rename(path + QStringLiteral(".new"), path);
    }
}

int FtpServer::events(const QByteArray& event) const
{
    QFile f(m_dir.filePath(QStringLiteral("events")));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    int n = 0;
    // Only lines equal to the whole event count; the empty piece after a trailing newline matches
    // nothing, and no file yet gives 0.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line == event)
            ++n;
    return n;
}

int FtpServer::connections() const
{
    return events("connect");
}

int FtpServer::logins() const
{
    return events("login");
}

void FtpServer::kill()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = 0;
    }
}

void FtpServer::start(const Options& options)
{
    QDir().mkpath(root());
    QStringList args{
        QStringLiteral("/usr/bin/python3"), scriptPath(),
        QStringLiteral("--root"),           root(),
        QStringLiteral("--user"),           options.user,
        QStringLiteral("--password"),       options.password,
        QStringLiteral("--faults"),         m_dir.filePath(QStringLiteral("faults.json")),
        QStringLiteral("--events"),         m_dir.filePath(QStringLiteral("events"))};
    if (options.tls)
        args << QStringLiteral("--tls") << certificateDirectory();
    std::vector<QByteArray> bytes;
    for (const QString& a : args)
        bytes.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);

    int out[2];
    // O_CLOEXEC closes both pipe ends in the child at exec; the dup2 below copies the write end to
    // descriptor 1 without that flag, so only stdout stays tied to the pipe.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        m_error = QStringLiteral("pipe failed");
        return;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        m_error = QStringLiteral("fork failed");
        return;
    }
    if (pid == 0) {
        ::dup2(out[1], 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    m_pid = pid;
    QByteArray line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Reads until a newline arrives, the child's stdout closes (read gives 0, which can happen
    // only because the parent closed its write end), or 20 seconds pass; each poll waits at most
    // 200 ms so the deadline is checked.
    while (!line.contains('\n') && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        line.append(buffer, n);
    }
    ::close(out[0]);
    // For "PORT 2121\n", mid(5) is "2121\n" and trimmed().toInt() gives 2121; any other line
    // leaves m_port at 0 and is quoted in m_error.
    if (line.startsWith("PORT "))
        m_port = line.mid(5).trimmed().toInt();
    if (m_port <= 0)
        m_error = QStringLiteral("the FTP server did not start: ") + QString::fromUtf8(line);
}

} // namespace pinwell::testing
