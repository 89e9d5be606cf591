#include "mail/MailHandOff.h"

#include "mail/MailMessage.h"

#include <QProcess>
#include <QTimer>

namespace pinwell::mail {

MailHandOff* MailHandOff::start(const QByteArray& uri, const QString& program)
{
    auto* self = new MailHandOff;
    auto* process = new QProcess(self);
    self->m_process = process;
    // Nothing is read from the client, and nothing it writes after the
    // program has gone may stop it.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardErrorFile(QProcess::nullDevice());

    connect(process, &QProcess::finished, self, [self](int code, QProcess::ExitStatus status) {
        const QString text = mailResultText(code, status == QProcess::CrashExit);
        self->finish(text.isEmpty() ? Outcome::Accepted : Outcome::Failed, text);
    });
    connect(process, &QProcess::errorOccurred, self, [self](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            self->finish(Outcome::NotStarted, notInstalledText());
    });
    process->start(program, {QString::fromLatin1(uri)});
    return self;
}

void MailHandOff::finish(Outcome outcome, const QString& text)
{
    if (m_done)
        return;
    m_done = true;
    // Told from the event loop, so a caller connects after start() in time.
    QTimer::singleShot(0, this, [this, outcome, text] {
        emit ended(outcome, text);
        deleteLater();
    });
}

} // namespace pinwell::mail
