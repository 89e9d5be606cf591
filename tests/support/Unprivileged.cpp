/*
 * Takes away root's file access for tests, either in this process or for a child program. Both
 * paths check the effective uid, look up "nobody" and chown the whole tree to it through
 * handOver(). The constructor then changes only the effective ids, and the destructor changes them
 * back. unprivilegedCommand() instead wraps the program in setpriv. Any failure leaves a reason,
 * and in the class ok() stays false.
 */
#include "support/Unprivileged.h"

#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

namespace pinwell::testing {

namespace {

// lchown changes symbolic links themselves rather than their targets; the walk covers hidden and
// system entries at every depth and stops, with reason set, at the first failure.
bool handOver(const QString& tree, uid_t uid, gid_t gid, QString& reason)
{
    const auto change = [&](const QString& path) {
        if (::lchown(QFile::encodeName(path).constData(), uid, gid) == 0)
            return true;
        reason = QStringLiteral("cannot hand %1 to nobody: %2")
                     .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    };
    if (!change(tree))
        return false;
    QDirIterator it(tree, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        if (!change(it.next()))
            return false;
    return true;
}

} // namespace

Unprivileged::Unprivileged(const QString& tree)
{
    if (::geteuid() != 0) {
        m_ok = true;
        return;
    }
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) {
        m_reason = QStringLiteral("running as root and there is no user \"nobody\"");
        return;
    }
    if (!handOver(tree, nobody->pw_uid, nobody->pw_gid, m_reason))
        return;
    // The group is changed first: once the effective uid is nobody, setegid is no longer
    // permitted.
    if (::setegid(nobody->pw_gid) != 0 || ::seteuid(nobody->pw_uid) != 0) {
        m_reason = QStringLiteral("cannot become nobody: %1")
                       .arg(QString::fromLocal8Bit(std::strerror(errno)));
        (void)!::setegid(0); // back as we were; nothing else to do if not
        return;
    }
    m_switched = true;
    m_ok = true;
}

UnprivilegedCommand unprivilegedCommand(const QString& tree, const QString& program,
                                        const QStringList& arguments)
{
    if (::geteuid() != 0)
        return {program, arguments, {}};
    UnprivilegedCommand none;
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) {
        none.reason = QStringLiteral("running as root and there is no user \"nobody\"");
        return none;
    }
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) {
        none.reason = QStringLiteral("running as root and there is no setpriv");
        return none;
    }
    if (!handOver(tree, nobody->pw_uid, nobody->pw_gid, none.reason))
        return none;
    // setpriv sets both the real and effective ids and drops supplementary groups, so the child
    // keeps nothing of root; "--" keeps program and arguments from being read as setpriv options.
    return {setpriv,
            QStringList{QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                        QStringLiteral("--regid=%1").arg(nobody->pw_gid),
                        QStringLiteral("--clear-groups"), QStringLiteral("--"), program} +
                arguments,
            {}};
}

Unprivileged::~Unprivileged()
{
    // The uid comes back first, because only an effective uid of 0 may set the group back;
    // aborting keeps the remaining tests from running under mixed ids.
    if (!m_switched)
        return;
    // Back to root: its saved id allows it.
    if (::seteuid(0) != 0 || ::setegid(0) != 0)
        std::abort();
}

} // namespace pinwell::testing
