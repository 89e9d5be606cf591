#pragma once

#include <QString>

namespace pinwell::mail {
class MailHandOff;

// Hands a note to the mail client: recipient, subject and text in one
// mailto: address for `xdg-email`. A text too long for the client is cut,
// and that is said in one message first. The client runs on its own; when
// the hand-over fails, one message says why, when it ends. Returns the
// running hand-off (it deletes itself once it has ended).
MailHandOff* SendNoteByMail(const QString& recipient, const QString& subject, const QString& body);

} // namespace pinwell::mail
