// The file system that gathers adjacent writes for bulk work: what it
// gathers is in the file by the commit, and a write that fails fails the
// commit instead of being lost behind a reported success.
#include "platform/store/GatheringVfs.h"

#include "platform/store/Database.h"

#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>

using namespace pinwell::store;

namespace {

// What a plain connection through the default file system reads: the
// number of rows and the sum of their first bytes, or -1 when it cannot.
std::pair<qint64, qint64> readPlainly(const QString& path)
{
    sqlite3* db = nullptr;
    std::pair<qint64, qint64> out{-1, -1};
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        const QByteArray key = QByteArray("PRAGMA key = '") + Database::OwnerPassword + "';";
        sqlite3_exec(db, key.constData(), nullptr, nullptr, nullptr);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*), total(unicode(x)) FROM t;", -1, &stmt,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            out = {sqlite3_column_int64(stmt, 0), sqlite3_column_int64(stmt, 1)};
        sqlite3_finalize(stmt);
    }
    sqlite3_close_v2(db);
    return out;
}

std::shared_ptr<Database> gathering(const QString& path)
{
    auto db = Database::forThread(path);
    db->setVfs(gatheringVfsName());
    return db;
}

// Rows of 900 characters, each of one letter, enough for hundreds of pages.
QByteArray insertRows(int count, char letter)
{
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           QByteArray::number(count) + ") INSERT INTO t SELECT printf('%.900c', '" + letter +
           "') FROM n;";
}

} // namespace

TEST(GatheringVfsTest, WhatACommitWroteIsInTheFileAndAFailedWriteFailsTheCommit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("BULK.TPS"));
    {
        auto db = gathering(path);
        ASSERT_EQ(db->ensureOpen(true), NoError);
        ASSERT_EQ(db->exec("CREATE TABLE t(x TEXT);"), NoError);
        ASSERT_EQ(db->beginBatch(), NoError);
        ASSERT_EQ(db->exec(insertRows(3000, 'a').constData()), NoError);
        ASSERT_EQ(db->flush(), NoError);
    }
    EXPECT_EQ(readPlainly(path), std::make_pair(qint64(3000), qint64(3000 * 'a')));

    // A change that journals every page and rewrites them, then grows the
    // file past what the process may write: the commit fails and the rows
    // are the ones before it.
    {
        auto db = gathering(path);
        ASSERT_EQ(db->ensureOpen(false), NoError);
        ASSERT_EQ(db->beginBatch(), NoError);
        ASSERT_EQ(db->exec("UPDATE t SET x = printf('%.900c', 'b');"), NoError);
        ASSERT_EQ(db->exec(insertRows(3000, 'c').constData()), NoError);

        const qint64 size = QFile(path).size();
        rlimit before{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = before;
        limited.rlim_cur = rlim_t(size + 64 * 1024);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const int committed = db->flush();
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_NE(committed, NoError);
    }
    EXPECT_EQ(readPlainly(path), std::make_pair(qint64(3000), qint64(3000 * 'a')));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));

    // And the same change, allowed to finish, is all there.
    {
        auto db = gathering(path);
        ASSERT_EQ(db->ensureOpen(false), NoError);
        ASSERT_EQ(db->beginBatch(), NoError);
        ASSERT_EQ(db->exec("UPDATE t SET x = printf('%.900c', 'b');"), NoError);
        ASSERT_EQ(db->exec(insertRows(3000, 'c').constData()), NoError);
        ASSERT_EQ(db->flush(), NoError);
    }
    EXPECT_EQ(readPlainly(path), std::make_pair(qint64(6000), qint64(3000 * ('b' + 'c'))));
}

// A block read ahead never outlives the lock it was read under: a change
// another connection makes in between is what the next read sees.
TEST(GatheringVfsTest, ReadsAfterAnotherConnectionsChangeSeeTheChange)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("READ.TPS"));
    sqlite3* plain = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &plain,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    const QByteArray key = QByteArray("PRAGMA key = '") + Database::OwnerPassword + "';";
    const auto run = [&](const QByteArray& sql) {
        return sqlite3_exec(plain, sql.constData(), nullptr, nullptr, nullptr);
    };
    ASSERT_EQ(run(key), SQLITE_OK);
    ASSERT_EQ(run("CREATE TABLE t(x TEXT);"), SQLITE_OK);
    // Small enough to be read ahead in one block.
    ASSERT_EQ(run(insertRows(30, 'a')), SQLITE_OK);

    auto db = gathering(path);
    ASSERT_EQ(db->ensureOpen(false), NoError);
    // A cache of a few pages, so the second read goes to the file.
    ASSERT_EQ(db->exec("PRAGMA cache_size = 8;"), NoError);
    const auto sum = [&] {
        sqlite3_stmt* stmt = db->statement("SELECT total(unicode(x)) FROM t;");
        const qint64 total =
            stmt && sqlite3_step(stmt) == SQLITE_ROW ? qint64(sqlite3_column_double(stmt, 0)) : -1;
        if (stmt)
            sqlite3_reset(stmt);
        return total;
    };
    EXPECT_EQ(sum(), 30 * 'a');
    ASSERT_EQ(run("UPDATE t SET x = printf('%.900c', 'z');"), SQLITE_OK);
    EXPECT_EQ(sum(), 30 * 'z');
    ASSERT_EQ(run("DELETE FROM t WHERE rowid > 15;"), SQLITE_OK);
    EXPECT_EQ(sum(), 15 * 'z');
    sqlite3_close_v2(plain);
}
