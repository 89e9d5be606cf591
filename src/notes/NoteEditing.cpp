/*
 * Works out the plain-text edits that note commands make, with no widget involved. insertAtCaret
 * picks one of four placements by comparing the caret with the text's length once trailing blanks
 * are dropped, and it can settle a requested bullet mode. The other functions build the text for
 * Append Clipboard, the Select All length, a title and a date stamp. No state is shared between
 * calls.
 */
#include "notes/NoteEditing.h"

#include "core/FormatPictures.h"
#include "platform/store/Utf8Cut.h"

#include <algorithm>

namespace pinwell::notes {

namespace {
constexpr int TitleLength = 35;
const QString TwoBlanks = QStringLiteral("  ");

bool isLineEnd(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}
} // namespace

CaretEdit insertAtCaret(const QString& text, int caret, const QString& insert, int bulletMode)
{
    caret = std::clamp(caret, 0, int(text.size()));
    // Blanks after this length don't count, so a caret placed among trailing blanks takes the
    // end-of-text branch.
    const int length = int(rightTrimmed(text).size());
    const bool requested = bulletMode == BulletRequested;
    CaretEdit out;
    out.bulletMode = bulletMode;

    // What goes in away from the start of a line starts a line of its own.
    const auto onOwnLine = [&] {
        // This is only called when the caret is past 0, so the character before it always exists.
        return isLineEnd(text.at(caret - 1)) ? insert : QLatin1Char('\n') + insert;
    };

    if (length == 0) {
        out.text = insert + TwoBlanks;
        out.caret = int(insert.size());
        if (requested)
            out.bulletMode = BulletOn;
    } else if (caret >= length) {
        // Only blanks follow the caret; they make way for the two that end
        // the line, so repeated inserts never pile blanks up.
        const QString added = onOwnLine();
        // For example, text "ab  " with caret 2 and insert "x" gives "ab\nx  " with the caret at
        // 4.
        out.text = text.left(caret) + added + TwoBlanks;
        out.caret = caret + int(added.size());
        if (requested)
            out.bulletMode = BulletOn;
    } else if (caret == 0) {
        out.text = insert + text;
        out.caret = int(insert.size());
        // For example, "• " put in front of "x" gives "• x", which trims to 3 characters, so the
        // mode becomes on.
        if (requested)
            out.bulletMode = rightTrimmed(out.text).size() <= 4 ? BulletOn : BulletOff;
    } else {
        const QString added = onOwnLine();
        out.text = text.left(caret) + added + text.mid(caret);
        out.caret = caret + int(added.size());
        if (requested)
            out.bulletMode = BulletOff;
    }
    return out;
}

QString appendClipboard(const QString& text, const QString& clipboard)
{
    QString clip = clipboard;
    // CRLF is changed first so that one line break doesn't turn into two.
    clip.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    clip.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QString kept = rightTrimmed(text);
    return kept.isEmpty() ? clip : kept + QLatin1Char('\n') + clip;
}

int selectAllLength(const QString& text)
{
    return int(rightTrimmed(text).size());
}

QString titleFromSelection(const QString& selected)
{
    QString title = selected;
    for (QChar& c : title)
        if (isLineEnd(c) || c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = QLatin1Char(' ');
    return store::cutToCharacters(title, TitleLength);
}

QString dateStamp(qint32 stdDate, qint32 stdTime)
{
    return pictures::format(QStringLiteral("d017"), stdDate) + QLatin1Char(' ') +
           pictures::format(QStringLiteral("t07"), stdTime) + QStringLiteral(": ");
}

} // namespace pinwell::notes
