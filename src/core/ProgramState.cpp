/*
 * Holds the single ProgramState, looks up open and opening note windows by note key, and calls one
 * process-wide listener after a window leaves either list. Translate and TranslateOr read messages
 * from the language table kept there.
 */
#include "core/ProgramState.h"

#include <algorithm>

namespace pinwell {

ProgramState& ProgramState::instance()
{
    static ProgramState state;
    return state;
}

void ProgramState::addOpenNote(const QString& noteId, int windowId)
{
    // Keys are kept cut to 17 characters, the length findWindow compares, so a longer id still
    // finds its window.
    OpenNotes.push_back({noteId.left(17), windowId});
}

namespace {
std::function<void()>& noteWindowLeftListener()
{
    // Held in this function's static rather than in ProgramState, which is how it stays through
    // reset().
    static std::function<void()> listener;
    return listener;
}

void tellNoteWindowLeft()
{
    // An empty listener is skipped.
    if (const auto& listener = noteWindowLeftListener())
        listener();
}

void removeWindow(std::vector<OpenNote>& notes, int windowId)
{
    // Removes every entry with that window id, and nothing when there is none.
    notes.erase(std::remove_if(notes.begin(), notes.end(),
                               [&](const OpenNote& n) { return n.windowId == windowId; }),
                notes.end());
}

int findWindow(const std::vector<OpenNote>& notes, const QString& noteId)
{
    const QString key = noteId.left(17);
    for (const OpenNote& n : notes)
        if (n.noteId.compare(key, Qt::CaseInsensitive) == 0)
            return n.windowId;
    return 0;
}
} // namespace

void ProgramState::removeOpenNote(int windowId)
{
    removeWindow(OpenNotes, windowId);
    tellNoteWindowLeft();
}

int ProgramState::findOpenNote(const QString& noteId) const
{
    return findWindow(OpenNotes, noteId);
}

void ProgramState::removeOpeningNote(int windowId)
{
    removeWindow(OpeningNotes, windowId);
    tellNoteWindowLeft();
}

void ProgramState::setNoteWindowLeftListener(std::function<void()> listener)
{
    noteWindowLeftListener() = std::move(listener);
}

int ProgramState::findOpeningNote(const QString& noteId) const
{
    return findWindow(OpeningNotes, noteId);
}

QString Translate(int n)
{
    const QStringList& t = ProgramState::instance().Translations;
    // Messages count from 1, so 0, negative numbers and numbers past the table give an empty text.
    return n >= 1 && n <= t.size() ? t.at(n - 1) : QString();
}

QString TranslateOr(int n, const char* design)
{
    const QString t = Translate(n);
    // A translation of only blanks counts as missing.
    return t.trimmed().isEmpty() ? QString::fromUtf8(design) : t;
}

} // namespace pinwell
