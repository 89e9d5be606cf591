/*
 * Sets environment variables for a scope and builds each test's private XDG directories from them.
 */
#include "support/ScopedEnv.h"

#include <QDir>

namespace pinwell::testing {

// An unset variable and one set to an empty value stay distinct: m_old is filled only when the
// variable exists, and otherwise the destructor unsets it. Only the name pointer is kept, so the
// name must outlive the object.
ScopedEnv::ScopedEnv(const char* name, const QByteArray& value) : m_name(name)
{
    if (qEnvironmentVariableIsSet(name))
        m_old = qgetenv(name);
    qputenv(name, value);
}

ScopedEnv::~ScopedEnv()
{
    if (m_old)
        qputenv(m_name, *m_old);
    else
        qunsetenv(m_name);
}

static QByteArray made(const QTemporaryDir& dir, const char* sub)
{
    const QString p = QDir(dir.path()).filePath(QString::fromLatin1(sub));
    QDir().mkpath(p);
    // Owner-only access, as the XDG base directory rules require for XDG_RUNTIME_DIR.
    QFile::setPermissions(p,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return QFile::encodeName(p);
}

// m_dir is declared before the three ScopedEnv members, so it exists when made() runs; members are
// destroyed in reverse order, so the variables are restored before the directory is deleted.
TestHome::TestHome()
    : m_config("XDG_CONFIG_HOME", made(m_dir, "config")),
      m_data("XDG_DATA_HOME", made(m_dir, "data")),
      m_runtime("XDG_RUNTIME_DIR", made(m_dir, "runtime"))
{
}

QString TestHome::configDir() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("config"));
}
QString TestHome::dataDir() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("data"));
}
QString TestHome::runtimeDir() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("runtime"));
}

} // namespace pinwell::testing
