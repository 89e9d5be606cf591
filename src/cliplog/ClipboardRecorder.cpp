#include "cliplog/ClipboardRecorder.h"

#include "cliplog/ClipboardState.h"
#include "core/NoteText.h"
#include "core/ProgramState.h"
#include "platform/Clock.h"
#include "platform/WindowRegistry.h"
#include "platform/store/StoreError.h"
#include "platform/store/Utf8Cut.h"

namespace pinwell::cliplog {

namespace {

bool isPrivate(const QString& text)
{
    const QString upper = text.toUpper();
    for (const ClipboardPattern& p : ClipboardState::instance().patterns)
        if (p.tab == 0 && upper.contains(p.pattern.toUpper()))
            return true;
    return false;
}

} // namespace

ClipboardRecorder::ClipboardRecorder(const QString& dataDirectory) : m_log(dataDirectory) {}

ClipboardRecorder::Outcome ClipboardRecorder::record(const QString& clipboard, bool secret)
{
    ClipboardState& state = ClipboardState::instance();
    ProgramState& program = ProgramState::instance();
    if (state.selfCopy)
        return Outcome::SelfCopy;
    if (program.DisableCbHook == 1)
        return Outcome::Disabled;
    const bool hidden = secret || isPrivate(clipboard);
    // Compared as it would be kept, so that a long text copied twice is
    // logged once.
    const QString text = store::cutToCharacters(clipboard, TextLength);
    if (!state.primed) {
        state.lastText = hidden ? QString() : text;
        state.primed = true;
        return Outcome::Primed;
    }
    if (hidden)
        return Outcome::Private;
    if (text.isEmpty())
        return Outcome::NoText;
    if (text == state.lastText)
        return Outcome::Same;

    m_lastError = m_log.isOpen() ? int(store::NoError) : int(m_log.open());
    if (m_lastError == store::NoError) {
        const StdDateTime now = platform::Clock::stamp();
        m_log.clear();
        m_log.rec.LOGDATE = now.date;
        m_log.rec.LOGTIME = now.time;
        m_log.rec.LOGUSER = program.EntryPer;
        m_log.rec.FAVORITE = 0;
        m_log.rec.SORTFIELD = store::cutToCharacters(text, SortFieldLength);
        m_log.rec.CONTENTS = notes::toStoredText(text);
        m_lastError = m_log.add();
    }
    // Remembered even when the entry could not be added: the same text again
    // is still the same copy.
    state.lastText = text;
    if (m_lastError == store::DuplicateKey)
        return Outcome::Dropped;
    if (m_lastError != store::NoError)
        return Outcome::Failed;
    if (program.ClipboardViewerThread != 0)
        platform::WindowRegistry::instance().post(program.ClipboardViewerThread, RefreshEvent);
    return Outcome::Recorded;
}

} // namespace pinwell::cliplog
