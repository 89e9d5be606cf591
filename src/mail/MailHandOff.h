#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QProcess;

namespace pinwell::mail {

// One mail handed to the desktop's mail client: `xdg-email` runs as a child
// process with the mailto: address as its only argument (no shell), while
// every window of the program goes on working. When it ends, `ended` tells
// how; the object then deletes itself.
//
// A client still open when the program ends is neither killed nor waited
// for: the hand-off has no parent and is not destroyed while its process
// runs.
class MailHandOff : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { Accepted, Failed, NotStarted };

    // Starts `program` (found on PATH) with the address; the result comes by
    // `ended`, also when the program cannot be started.
    static MailHandOff* start(const QByteArray& uri,
                              const QString& program = QStringLiteral("xdg-email"));

signals:
    // text: empty when accepted, else what went wrong (mailResultText, or
    // notInstalledText when it could not be started).
    void ended(pinwell::mail::MailHandOff::Outcome outcome, const QString& text);

private:
    MailHandOff() = default;
    void finish(Outcome outcome, const QString& text);

    QProcess* m_process = nullptr;
    bool m_done = false;
};

} // namespace pinwell::mail
