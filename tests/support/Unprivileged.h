#pragma once

#include <QString>
#include <QStringList>

namespace pinwell::testing {

// Lets a test meet file modes as a user meets them. Root reads and writes
// whatever a mode says, so when the tests run as root this hands the given
// tree to "nobody" and takes on nobody's effective user and group ids for
// the life of the object (the real and saved ids stay root's, so the
// destructor can switch back). As any other user it does nothing.
class Unprivileged
{
public:
    explicit Unprivileged(const QString& tree);
    ~Unprivileged();
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

    // Whether file modes now apply to the test; reason() says why not.
    bool ok() const { return m_ok; }
    QString reason() const { return m_reason; }

private:
    bool m_switched = false;
    bool m_ok = false;
    QString m_reason;
};

// How to start a program that meets file modes as a user does: as root,
// through setpriv as "nobody" (the tree handed to nobody first); as any
// other user, the program itself. An empty program when that is impossible;
// reason says why.
struct UnprivilegedCommand
{
    QString program;
    QStringList arguments;
    QString reason;
};
UnprivilegedCommand unprivilegedCommand(const QString& tree, const QString& program,
                                        const QStringList& arguments);

} // namespace pinwell::testing
