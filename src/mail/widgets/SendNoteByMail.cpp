/*
 * Builds one mailto: address from the note, warns once when its body had to be cut, then starts
 * the hand-off to the mail client and returns it without waiting. A connection made on the
 * hand-off reports, when it ends, that no client could be started or that it failed with the given
 * text; any other outcome shows nothing.
 */
#include "mail/widgets/SendNoteByMail.h"

#include "core/ProgramState.h"
#include "mail/MailHandOff.h"
#include "mail/MailMessage.h"
#include "platform/Dialogs.h"

namespace pinwell::mail {

MailHandOff* SendNoteByMail(const QString& recipient, const QString& subject, const QString& body)
{
    using platform::Dialogs;
    const MailUri mail = buildMailUri(recipient, subject, body);
    if (mail.bodyCut)
        Dialogs::instance().messageBox(
            QStringLiteral("The note's text is too long for the mail client: the message "
                           "holds only its beginning."),
            Translate(199), Dialogs::Icon::Information, Dialogs::Ok, Dialogs::Ok);
    MailHandOff* handOff = MailHandOff::start(mail.uri);
    // The hand-off is the connection's context, so the lambda can run only while the hand-off
    // exists.
    QObject::connect(
        handOff, &MailHandOff::ended, handOff,
        [](MailHandOff::Outcome outcome, const QString& text) {
            if (outcome == MailHandOff::Outcome::NotStarted)
                Dialogs::instance().messageBox(notInstalledText(), notInstalledCaption(),
                                               Dialogs::Icon::Information, Dialogs::Ok,
                                               Dialogs::Ok);
            else if (outcome == MailHandOff::Outcome::Failed)
                Dialogs::instance().messageBox(
                    Translate(200) + QStringLiteral("||") + Translate(14) + u' ' + text,
                    Translate(199), Dialogs::Icon::Information, Dialogs::Ok, Dialogs::Ok);
        });
    return handOff;
}

} // namespace pinwell::mail
