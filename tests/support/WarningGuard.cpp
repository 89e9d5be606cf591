#include "support/WarningGuard.h"

#include <QMutex>
#include <gtest/gtest.h>

namespace pinwell::testing {

namespace {
QMutex mutex;
int expecting = 0;
QStringList collected;
QtMessageHandler previous = nullptr;

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The offscreen platform says what it cannot do (size hints, raising a
    // window); that is the test platform talking, not the program.
    const bool platformLimit = message.startsWith(QLatin1String("This plugin does not support"));
    if ((type == QtWarningMsg || type == QtCriticalMsg) && !platformLimit) {
        QMutexLocker lock(&mutex);
        if (expecting > 0) {
            collected << message;
            return;
        }
        ADD_FAILURE() << "Unexpected Qt warning: " << message.toStdString();
    }
    if (previous)
        previous(type, context, message);
}
} // namespace

void installWarningGuard()
{
    previous = qInstallMessageHandler(handler);
}

ExpectWarnings::ExpectWarnings()
{
    QMutexLocker lock(&mutex);
    if (expecting++ == 0)
        collected.clear();
}

ExpectWarnings::~ExpectWarnings()
{
    QMutexLocker lock(&mutex);
    --expecting;
}

const QStringList& ExpectWarnings::messages() const
{
    return collected;
}

} // namespace pinwell::testing
