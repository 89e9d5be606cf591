/*
 * Drives FtpClient against a local FtpServer from the test support code, each test starting its
 * own server so nothing carries over between them. A parameterised case takes one upload through
 * put, size, rename, get and remove in each of the three FtpTransfer modes, comparing bytes on
 * both sides. Single tests cover a refused login, a missing directory and file, a stalled
 * download, TLS certificate and host checks, the masked password in the trace, and long
 * credentials. The static checks refusedValue and directoryPath are also tested. connect must
 * succeed before the other calls; loginFor builds the login that the server accepts.
 */
#include "sync/FtpClient.h"

#include "support/FtpServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <curl/curl.h>
#include <gtest/gtest.h>

using pinwell::sync::FtpClient;
using pinwell::sync::FtpLogin;
using pinwell::sync::FtpResult;
using pinwell::sync::FtpTransfer;
using pinwell::testing::FtpServer;

namespace {

// An unreadable or missing file yields an empty array, so comparing it with expected non-empty
// content fails the EXPECT rather than stopping the test here.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper only returns from this helper; the calling test carries on and
// fails at its later byte comparisons instead.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Bytes that a text-mode transfer or a cut would change.
QByteArray awkwardBytes(int size)
{
    QByteArray b(size, '\0');
    auto* rng = QRandomGenerator::global();
    for (int i = 0; i < size; ++i)
        b[i] = char(rng->bounded(256));
    // The explicit length 17 is needed because the literal holds an embedded NUL that would
    // otherwise end it early. The result is size + 17 bytes: 300000 random bytes become a
    // 300017-byte file. The CRLF, bare LF, bare CR and NUL at the front change the length under
    // any line-end rewriting, and the random tail shows a cut.
    b.prepend("line\r\nline\nline\r\0", 17);
    return b;
}

// The same user and password work on every default FtpServer here. A certificate file is set only
// for Secure, so Active and Passive logins carry none.
FtpLogin loginFor(const FtpServer& server, FtpTransfer transfer)
{
    FtpLogin l;
    l.host = QStringLiteral("127.0.0.1");
    l.port = server.port();
    l.user = QStringLiteral("user");
    l.password = QStringLiteral("secret");
    l.transfer = transfer;
    if (transfer == FtpTransfer::Secure)
        l.certificateFile = server.certificateFile();
    return l;
}

// The parameter is the transfer mode; Secure also starts the server with TLS, so client and server
// always agree.
class FtpClientTransfers : public ::testing::TestWithParam<FtpTransfer>
{
};

TEST_P(FtpClientTransfers, PutSizeGetRenameDeleteKeepEveryByte)
{
    FtpServer server({.tls = GetParam() == FtpTransfer::Secure});
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    // A directory name that needs encoding in a URL.
    const QString dirName = QStringLiteral("my notes %41#1");
    ASSERT_TRUE(QDir(server.root()).mkpath(dirName));
    QTemporaryDir local;
    const QByteArray bytes = awkwardBytes(300000);
    writeFile(local.filePath(QStringLiteral("up.bin")), bytes);

    FtpClient ftp;
    const FtpResult login = ftp.connect(loginFor(server, GetParam()));
    ASSERT_TRUE(login.ok()) << login.text.toStdString();
    ASSERT_TRUE(ftp.changeDirectory(dirName).ok());
    const FtpResult put =
        ftp.put(local.filePath(QStringLiteral("up.bin")), QStringLiteral("A.part"));
    ASSERT_TRUE(put.ok()) << put.text.toStdString();
    // size must report all 300017 bytes; a text-mode transfer that rewrote the CR/LF header would
    // change it.
    EXPECT_EQ(ftp.size(QStringLiteral("A.part")), bytes.size());
    // Uploading under a .part name and renaming afterwards is the pattern under test; checking
    // that A.part is gone proves the rename moved the file rather than copying it.
    ASSERT_TRUE(ftp.rename(QStringLiteral("A.part"), QStringLiteral("A.TPS")).ok());
    EXPECT_EQ(readAll(server.root() + u'/' + dirName + QStringLiteral("/A.TPS")), bytes);
    EXPECT_FALSE(QFile::exists(server.root() + u'/' + dirName + QStringLiteral("/A.part")));

    const FtpResult get = ftp.get(QStringLiteral("A.TPS"), local.filePath(QStringLiteral("down")));
    ASSERT_TRUE(get.ok()) << get.text.toStdString();
    EXPECT_EQ(readAll(local.filePath(QStringLiteral("down"))), bytes);

    EXPECT_TRUE(ftp.remove(QStringLiteral("A.TPS")).ok());
    EXPECT_FALSE(QFile::exists(server.root() + u'/' + dirName + QStringLiteral("/A.TPS")));
    // Deleting what is not there: an error unless it may fail.
    EXPECT_FALSE(ftp.remove(QStringLiteral("A.TPS")).ok());
    // With the second argument true, a missing file counts as success; without it (line above) the
    // same call is an error.
    EXPECT_TRUE(ftp.remove(QStringLiteral("A.TPS"), true).ok());
    ftp.logout();
}

// Each TEST_P in FtpClientTransfers runs three times, once per mode.
INSTANTIATE_TEST_SUITE_P(Modes, FtpClientTransfers,
                         ::testing::Values(FtpTransfer::Active, FtpTransfer::Passive,
                                           FtpTransfer::Secure));

TEST(FtpClient, RefusedLoginMissingDirectoryAndMissingFileAreErrors)
{
    FtpServer server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    FtpLogin bad = loginFor(server, FtpTransfer::Passive);
    bad.password = QStringLiteral("wrong");
    FtpClient refused;
    const FtpResult r = refused.connect(bad);
    // A wrong password gives CURLE_LOGIN_DENIED, and the message must not echo the password it
    // tried.
    EXPECT_EQ(r.code, CURLE_LOGIN_DENIED);
    EXPECT_FALSE(r.text.contains(QStringLiteral("wrong")));
    // A client whose connect failed must refuse further calls; the local source path only has to
    // exist for the call to get that far.
    EXPECT_FALSE(refused.put(QStringLiteral("/etc/hostname"), QStringLiteral("x")).ok());

    FtpClient ftp;
    ASSERT_TRUE(ftp.connect(loginFor(server, FtpTransfer::Passive)).ok());
    EXPECT_FALSE(ftp.changeDirectory(QStringLiteral("no such dir")).ok());
    FtpResult missing;
    // size reports a missing file as -1 and fills the optional FtpResult with the server's reply
    // code, here 550.
    EXPECT_EQ(ftp.size(QStringLiteral("JOTBOX.TPS"), &missing), -1);
    EXPECT_EQ(missing.reply, 550);
    QTemporaryDir local;
    EXPECT_FALSE(ftp.get(QStringLiteral("JOTBOX.TPS"), local.filePath(QStringLiteral("x"))).ok());
}

TEST(FtpClient, AStalledDownloadEnds)
{
    FtpServer server;
    ASSERT_TRUE(server.isRunning());
    QFile f(server.root() + QStringLiteral("/big"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(200000, 'b'));
    f.close();
    server.setFaults(QJsonObject{{QStringLiteral("stall_retr"), 50000}});
    QTemporaryDir local;
    FtpClient ftp;
    // Short client bounds so that the stall ends the call well within the test's time limit.
    ftp.setTimeouts(5, 5, 2);
    ASSERT_TRUE(ftp.connect(loginFor(server, FtpTransfer::Passive)).ok());
    QElapsedTimer timer;
    timer.start();
    const FtpResult r = ftp.get(QStringLiteral("big"), local.filePath(QStringLiteral("big")));
    // The server is made to stop feeding the RETR; the call must end with a timeout code and a
    // message naming the stall, not hang.
    EXPECT_EQ(r.code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_TRUE(r.text.contains(QStringLiteral("stalled"))) << r.text.toStdString();
    EXPECT_LT(timer.elapsed(), 9000); // two windows of the bound at most
}

TEST(FtpClient, SecureTransferChecksTheCertificateAndTheHostName)
{
    FtpServer server({.tls = true});
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    // The made certificate is in no system store.
    FtpLogin unknown = loginFor(server, FtpTransfer::Secure);
    // With no certificate file, only the system stores are left, and they lack the server's
    // certificate, so verification fails.
    unknown.certificateFile.clear();
    FtpClient a;
    EXPECT_EQ(a.connect(unknown).code, CURLE_PEER_FAILED_VERIFICATION);
    // Known certificate, but not made out to this name.
    QTemporaryDir dir;
    FtpLogin otherName = loginFor(server, FtpTransfer::Secure);
    // The certificate is known but the host name differs from the one it was made out to; any
    // non-OK code passes.
    otherName.host = QStringLiteral("127.0.0.2");
    FtpClient b;
    EXPECT_NE(b.connect(otherName).code, CURLE_OK);
    // A plain login to a server that wants TLS fails too.
    FtpClient c;
    // Passive without TLS against a TLS-only server must fail at login.
    EXPECT_NE(c.connect(loginFor(server, FtpTransfer::Passive)).code, CURLE_OK);
}

TEST(FtpClient, TraceNeverHoldsThePassword)
{
    FtpServer server({.password = QStringLiteral("Pa55word-xyz")});
    ASSERT_TRUE(server.isRunning());
    QTemporaryDir dir;
    FtpLogin l = loginFor(server, FtpTransfer::Passive);
    l.password = QStringLiteral("Pa55word-xyz");
    l.traceFile = dir.filePath(QStringLiteral("cstrace.log"));
    {
        FtpClient ftp;
        ASSERT_TRUE(ftp.connect(l).ok());
        ftp.logout();
    }
    const QByteArray trace = readAll(l.traceFile);
    EXPECT_TRUE(trace.contains("PASS ****"));
    EXPECT_TRUE(trace.contains("USER user"));
    // The trace keeps USER in clear but must show PASS only as asterisks, with no part of the
    // password.
    EXPECT_FALSE(trace.contains("Pa55word"));
}

TEST(FtpClient, LongCredentialsAreSentWhole)
{
    const QString user = QStringLiteral("a-user-name-of-thirty-chars-x");
    const QString password = QStringLiteral("a-password-of-more-than-25-characters");
    // The user (29 characters) and password (37 characters) are both longer than 25; the server
    // checks them whole, so a client that cut either would be refused.
    FtpServer server({.user = user, .password = password});
    ASSERT_TRUE(server.isRunning());
    FtpLogin l = loginFor(server, FtpTransfer::Passive);
    l.user = user;
    l.password = password;
    FtpClient ftp;
    EXPECT_TRUE(ftp.connect(l).ok());
}

TEST(FtpClient, ControlCharactersAreRefusedBeforeConnecting)
{
    struct Case
    {
        const char* host;
        const char* user;
        const char* password;
        const char* directory;
    };
    const Case cases[] = {
        {"127.0.0.1\r\nX", "u", "p", ""},
        {"127.0.0.1", "u\r\nDELE JOTBOX.TPS", "p", ""},
        {"127.0.0.1", "u", "p\nQUIT", ""},
        {"127.0.0.1", "u", "p", "dir\r\nDELE x"},
        {"evil.example/x", "u", "p", ""},
        {"user@127.0.0.1", "u", "p", ""},
        {"", "u", "p", ""},
    };
    // refusedValue is static and needs no server: a non-empty result names the refused value, and
    // an empty one means the login may go ahead. The cases cover CR or LF in each field, a slash
    // or '@' in the host, and an empty host.
    for (const Case& c : cases) {
        FtpLogin l;
        l.host = QString::fromUtf8(c.host);
        l.user = QString::fromUtf8(c.user);
        l.password = QString::fromUtf8(c.password);
        EXPECT_FALSE(FtpClient::refusedValue(l, QString::fromUtf8(c.directory)).isEmpty())
            << c.host << " " << c.user;
    }
    // Blanks in the user name and a slash inside the directory are allowed.
    FtpLogin fine;
    fine.host = QStringLiteral("ftp.example.org");
    fine.user = QStringLiteral("name with blanks");
    EXPECT_TRUE(FtpClient::refusedValue(fine, QStringLiteral("notes/home")).isEmpty());
}

TEST(FtpClient, DirectoryPathsAreEncodedPerPart)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"notes", "notes/"},
        {"a b/c%d", "a%20b/c%25d/"},
        {"/pub/notes/", "%2Fpub/notes/"},
        {"x?#", "x%3F%23/"},
    };
    // Each part between slashes is percent-encoded on its own, and one trailing slash is added.
    // For example "a b/c%d" becomes "a%20b/c%25d/". An empty input stays empty, and the leading
    // slash of "/pub/notes/" becomes %2F rather than being dropped.
    for (const auto& [in, out] : cases)
        EXPECT_EQ(FtpClient::directoryPath(QString::fromUtf8(in)), QByteArray(out)) << in;
}

} // namespace
