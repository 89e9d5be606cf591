/*
 * Reads and writes the positional note file-name field and the two forms of an attachment.
 * Characters 0-23 hold four six-character numbers, 24-151 the attachment, and a "Y" follows;
 * storedGeometry and attachmentText read back what packFileName writes. A leading
 * AttachmentSearchMark marks the search form, which attachmentSearchText detects and on which
 * attachmentForDisplay and attachmentMatches branch.
 */
#include "core/NoteFileName.h"

#include "core/FormatPictures.h"
#include "platform/store/Blanks.h"

namespace pinwell::notes {

std::optional<QRect> storedGeometry(const QString& fileName)
{
    // Blank first six characters mean no geometry was stored; any field that does not read as
    // "n-06", including its '#' overflow fill, also makes the whole geometry absent.
    if (fileName.left(6).trimmed().isEmpty())
        return std::nullopt;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        const auto n = pictures::deformat(QStringLiteral("n-06"), fileName.mid(i * 6, 6));
        if (!n)
            return std::nullopt;
        // Six characters hold at most 999999 or down to -99999, so the narrowing to int cannot
        // overflow.
        v[i] = int(*n);
    }
    return QRect(v[0], v[1], v[2], v[3]);
}

QString attachmentText(const QString& fileName)
{
    return store::rightTrimmed(fileName.mid(24, AttachmentLength));
}

QString packFileName(const std::optional<QRect>& geometry, const QString& attachment)
{
    QString out;
    if (geometry) {
        for (int v : {geometry->x(), geometry->y(), geometry->width(), geometry->height()})
            out += pictures::format(QStringLiteral("n-06"), v);
    }
    // Each value is written in exactly six characters, so four of them fill 24; with no geometry
    // this yields 24 blanks.
    out = out.leftJustified(24, QLatin1Char(' '), true);
    out += attachment.left(AttachmentLength).leftJustified(AttachmentLength, QLatin1Char(' '));
    out += QLatin1Char('Y');
    return out;
}

QString searchAttachment(const QString& text)
{
    QString search = text;
    // Marks are taken out before the cut, so a typed mark cannot produce a second mark inside the
    // search text.
    search.remove(QChar(AttachmentSearchMark));
    search = store::rightTrimmed(search.left(AttachmentSearchLength));
    if (search.trimmed().isEmpty())
        return {};
    return QChar(AttachmentSearchMark) + search;
}

std::optional<QString> attachmentSearchText(const QString& attachment)
{
    if (!attachment.startsWith(QChar(AttachmentSearchMark)))
        return std::nullopt;
    return store::rightTrimmed(attachment.mid(1, AttachmentSearchLength));
}

QString attachmentForDisplay(const QString& attachment)
{
    if (const auto search = attachmentSearchText(attachment))
        return QLatin1Char('*') + *search + QLatin1Char('*');
    return store::rightTrimmed(attachment);
}

QString readableWindowTitle(const QString& title)
{
    QString readable = title;
    readable.remove(QChar(AttachmentSearchMark));
    return store::rightTrimmed(readable.left(WindowTitleReadLength));
}

bool attachmentMatches(const QString& attachment, const QString& title)
{
    // A blank search text never matches; the title form needs its first 100 characters, trailing
    // blanks off, to equal the attachment's exactly.
    if (const auto search = attachmentSearchText(attachment))
        return !search->trimmed().isEmpty() && title.contains(*search, Qt::CaseInsensitive);
    const QString kept = store::rightTrimmed(attachment.left(AttachmentTitleLength));
    return !kept.isEmpty() && store::rightTrimmed(title.left(AttachmentTitleLength)) == kept;
}

} // namespace pinwell::notes
