#pragma once

#include <QByteArray>
#include <QString>

// A note handed to the desktop's mail client: the one mailto: address that
// carries recipient, subject and text, and the texts for what the client
// hand-over reports.
namespace pinwell::mail {

// The field sizes of the mail: recipient and subject 254 characters, the
// text 20,479.
inline constexpr int AddressLength = 254;
inline constexpr int SubjectLength = 254;
inline constexpr int BodyLength = 20479;
// The address stays below this many bytes: it is one argument of a child
// process, and the kernel refuses a single argument over 128 KiB.
inline constexpr int UriLimit = 100000;

struct MailUri
{
    QByteArray uri;
    bool bodyCut = false; // the text was shortened to fit
};

// "mailto:" recipient "?subject=" subject "&body=" text, each without
// trailing blanks, cut to its size and percent-encoded byte by byte (UTF-8)
// outside the unreserved characters, so that no character of the note can
// add a header or reach a shell. Line breaks go as %0D%0A. The text is cut
// so that the whole stays under UriLimit bytes, never inside a character
// or between CR and LF.
MailUri buildMailUri(const QString& recipient, const QString& subject, const QString& body);

// How the hand-over to `xdg-email` ended, as the mail texts say it: empty
// for success (exit 0), else the failure's text. A client that died by a
// signal is a general failure.
QString mailResultText(int exitCode, bool crashed);

// The message shown when the mail client could not be started at all.
QString notInstalledText();
QString notInstalledCaption();

} // namespace pinwell::mail
