#pragma once

#include <QString>
#include <QStringList>

namespace pinwell::testing {

// Every Qt warning or critical message during a test fails that test, unless
// an ExpectWarnings is alive; it collects them for the test to inspect.
void installWarningGuard();

class ExpectWarnings
{
public:
    ExpectWarnings();
    ~ExpectWarnings();
    ExpectWarnings(const ExpectWarnings&) = delete;
    ExpectWarnings& operator=(const ExpectWarnings&) = delete;
    const QStringList& messages() const;
};

} // namespace pinwell::testing
