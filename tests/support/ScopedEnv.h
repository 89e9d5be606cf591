#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <optional>

namespace pinwell::testing {

// Sets an environment variable for the life of the object and puts the old
// value back afterwards.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const QByteArray& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<QByteArray> m_old;
};

// A private home for one test: XDG config, data and runtime folders inside a
// temporary directory, so no test touches the real user's files.
class TestHome
{
public:
    TestHome();
    QString path() const { return m_dir.path(); }
    QString configDir() const;
    QString dataDir() const;
    QString runtimeDir() const;

private:
    QTemporaryDir m_dir;
    ScopedEnv m_config;
    ScopedEnv m_data;
    ScopedEnv m_runtime;
};

} // namespace pinwell::testing
