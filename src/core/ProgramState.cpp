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
    OpenNotes.push_back({noteId.left(17), windowId});
}

void ProgramState::removeOpenNote(int windowId)
{
    OpenNotes.erase(std::remove_if(OpenNotes.begin(), OpenNotes.end(),
                                   [&](const OpenNote& n) { return n.windowId == windowId; }),
                    OpenNotes.end());
}

int ProgramState::findOpenNote(const QString& noteId) const
{
    const QString key = noteId.left(17);
    for (const OpenNote& n : OpenNotes)
        if (n.noteId.compare(key, Qt::CaseInsensitive) == 0)
            return n.windowId;
    return 0;
}

QString Translate(int n)
{
    const QStringList& t = ProgramState::instance().Translations;
    return n >= 1 && n <= t.size() ? t.at(n - 1) : QString();
}

} // namespace pinwell
