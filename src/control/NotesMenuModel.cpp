/*
 * Builds the tray menu's notes submenu from the notes table by walking one user's records in
 * subject-key order. Filed notes and notes without a key are skipped, and runs of equal subjects
 * are wrapped in group open and close markers around one entry per note. itemText picks each
 * note's label, and the note keys are kept in the same order as the Note entries.
 */
#include "control/NotesMenuModel.h"

#include "core/NoteKey.h"
#include "core/NoteText.h"

namespace pinwell::control {

namespace {
QString trimmedRight(const QString& s)
{
    qsizetype end = s.size();
    while (end > 0 && s.at(end - 1).isSpace())
        --end;
    return s.left(end);
}
} // namespace

QString NotesMenuModel::itemText(const Sticky& note, const QString& untitled)
{
    const QString title = trimmedRight(note.TITLEBAR);
    QString text;
    // A title that equals the untitled title, both trimmed, counts as no title.
    if (!title.isEmpty() && title != trimmedRight(untitled)) {
        text = title;
    } else {
        // The note's own text, without the sound header and tab markers of
        // its stored form.
        const QString plain = notes::plainText(note.NOTETEXT, QString());
        // At most 30 characters plus " ..." makes at most 34, which fits ItemLength.
        text = trimmedRight(plain.left(FallbackLength)) + QStringLiteral(" ...");
    }
    text = text.left(ItemLength);
    // Braces and line breaks become spaces only after the cut, and the trailing blanks that this
    // exposes are trimmed.
    for (QChar& c : text)
        if (c == QLatin1Char('{') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return trimmedRight(text);
}

NotesMenuModel NotesMenuModel::build(StickyTable& sticky, const QString& entryPer,
                                     bool groupBySubject, const QString& untitled)
{
    NotesMenuModel model;
    const QString per = trimmedRight(entryPer);
    sticky.clear();
    sticky.rec.ENTRYPER = entryPer.toUpper();
    // If the table cannot be positioned, the loop never runs and the model is empty.
    const bool positioned = sticky.set(Sticky::SUBJECT_KEY, 1) == store::NoError;
    bool groupOpen = false;
    QString previous;
    // The walk ends at the first record of another user, compared trimmed and case-insensitively.
    while (positioned && sticky.next() == 0 &&
           trimmedRight(sticky.rec.ENTRYPER).compare(per, Qt::CaseInsensitive) == 0) {
        const Sticky& r = sticky.rec;
        if (r.FILED == 1)
            continue;
        const QString key = NoteKey(r.ENTRYDATE, r.ENTRYTIME, r.ENTRYPER).toString();
        if (key.isEmpty())
            continue;
        if (groupBySubject) {
            QString subject = r.SUBJECT;
            subject.replace(QLatin1Char('{'), QLatin1Char(' '));
            // Subjects "Work", "WORK " and "Home" in a row give two groups; the first takes the
            // title "Work" from its first note.
            const QString upper = subject.toUpper();
            // A group per subject; subjects that differ only in case share one.
            if (!groupOpen || trimmedRight(upper) != previous) {
                if (groupOpen)
                    model.m_entries.push_back({Entry::CloseGroup, {}, {}});
                model.m_entries.push_back({Entry::OpenGroup, trimmedRight(subject), {}});
                groupOpen = true;
            }
            previous = trimmedRight(upper);
        }
        model.m_entries.push_back({Entry::Note, itemText(r, untitled), key});
        model.m_keys.push_back(key);
    }
    // With grouping off no markers are added at all.
    if (groupOpen)
        model.m_entries.push_back({Entry::CloseGroup, {}, {}});
    return model;
}

} // namespace pinwell::control
