/*
 * Holds one open note: its record in the notes table, its text split into tabs, and handles on the
 * subjects and time-slip tables. loadText strips the sound header from NOTETEXT into m_openSound
 * and splits the rest into m_tabs; edits go to m_tabs, and save recomposes them with the sound
 * header. Before writing, save reads the record again by key, and when the stored text changed
 * since it was loaded and differs from ours, merges both into tabs or keeps ours in a new note or
 * rescue file. m_lastStored, the text last read or written, is the base for that check;
 * m_currentTab counts from 1.
 */
#include "notes/NoteDocument.h"

#include "core/NoteFileName.h"
#include "core/NoteRecords.h"
#include "core/ProgramState.h"
#include "notes/RescueFile.h"
#include "platform/Clock.h"
#include "platform/store/Blanks.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cstdio>

namespace pinwell::notes {

NoteDocument::NoteDocument(const QString& dataDirectory)
    : m_dataDirectory(dataDirectory), m_sticky(dataDirectory), m_subjects(dataDirectory),
      m_slips(dataDirectory)
{
}

NoteDocument::~NoteDocument()
{
    close();
}

int NoteDocument::open()
{
    // Only the notes table must open; a failed subjects or slips open is ignored here, and the
    // methods using them check their own return codes.
    if (const int rc = m_sticky.open(); rc != store::NoError)
        return rc;
    (void)m_subjects.open();
    (void)m_slips.open();
    return store::NoError;
}

// get() fills m_sticky.rec on success; loadText must follow to split the text into tabs.
int NoteDocument::read(const NoteKey& key)
{
    m_sticky.clear();
    m_sticky.rec.ENTRYPER = key.per();
    m_sticky.rec.ENTRYDATE = key.date();
    m_sticky.rec.ENTRYTIME = key.time();
    return m_sticky.get(Sticky::ENTRY_KEY);
}

int NoteDocument::create(const QString& per, const QString& title, int colour)
{
    // The new note takes the subject of the first subject record in physical order, or none when
    // that table is empty or unreadable.
    m_subjects.clear();
    const QString subject =
        m_subjects.setPhysical() == store::NoError && m_subjects.next() == store::NoError
            ? m_subjects.rec.SUBJECT
            : QString();
    const StdDateTime now = platform::Clock::stamp();
    m_sticky.clear();
    m_sticky.rec.ENTRYPER = per;
    m_sticky.rec.ENTRYDATE = now.date;
    m_sticky.rec.ENTRYTIME = now.time;
    m_sticky.rec.TITLEBAR = title;
    m_sticky.rec.USECOLOR = quint8(colour);
    m_sticky.rec.SUBJECT = subject;
    return m_sticky.add();
}

void NoteDocument::loadText(const QString& defaultTabName)
{
    m_defaultTabName = defaultTabName;
    // m_lastStored keeps the text as stored, sound header included, because save compares it byte
    // for byte with the stored text.
    m_lastStored = m_sticky.rec.NOTETEXT;
    m_sticky.rec.NOTETEXT = splitSoundHeader(m_lastStored, &m_openSound);
    m_tabs = splitTabs(m_sticky.rec.NOTETEXT, defaultTabName);
    // Reapplied so the current tab falls back to 1 when the new text has fewer tabs.
    setCurrentTab(m_currentTab);
}

// Unlike loadText, this leaves m_lastStored and the sound header as they were, so save still
// checks the stored text against what was last read.
void NoteDocument::setBody(const QByteArray& body, const QString& defaultTabName)
{
    m_defaultTabName = defaultTabName;
    m_sticky.rec.NOTETEXT = body;
    m_tabs = splitTabs(body, defaultTabName);
    setCurrentTab(m_currentTab);
}

QString NoteDocument::noteKey() const
{
    return NoteKey(m_sticky.rec.ENTRYDATE, m_sticky.rec.ENTRYTIME, m_sticky.rec.ENTRYPER)
        .toString();
}

QString NoteDocument::filePath() const
{
    return m_sticky.filePath();
}

void NoteDocument::setCurrentTab(int number)
{
    // After this there is at least one tab, so m_tabs[m_currentTab - 1] is in range; e.g. number 5
    // with three tabs selects tab 1.
    if (m_tabs.empty())
        m_tabs.push_back({1, m_defaultTabName, {}, {}});
    m_currentTab = number >= 1 && number <= int(m_tabs.size()) ? number : 1;
}

void NoteDocument::replaceTabs(std::vector<NoteTab> tabs, int current)
{
    m_tabs = std::move(tabs);
    for (size_t i = 0; i < m_tabs.size(); ++i)
        m_tabs[i].number = int(i) + 1;
    setCurrentTab(current);
}

void NoteDocument::setCurrentText(const QString& text)
{
    // Checked first because it adds a tab when the list is empty, which keeps the index below
    // valid.
    setCurrentTab(m_currentTab);
    m_tabs[size_t(m_currentTab - 1)].text = text;
}

int NoteDocument::roomForCurrentTab() const
{
    return roomForTab(m_tabs, m_openSound, m_currentTab - 1);
}

bool NoteDocument::addTab(const QString& name)
{
    // No tab past MaxTabs; a new tab is numbered after the last and becomes current.
    if (m_tabs.size() >= size_t(MaxTabs))
        return false;
    NoteTab tab;
    tab.number = int(m_tabs.size()) + 1;
    tab.name = name;
    m_tabs.push_back(tab);
    m_currentTab = int(m_tabs.size());
    return true;
}

bool NoteDocument::removeCurrentTab()
{
    // Tab 1 is never removed, nor a current number out of range; afterwards the tabs are
    // renumbered from 1 and tab 1 becomes current.
    if (m_currentTab < 2 || m_currentTab > int(m_tabs.size()))
        return false;
    m_tabs.erase(m_tabs.begin() + (m_currentTab - 1));
    for (size_t i = 0; i < m_tabs.size(); ++i)
        m_tabs[i].number = int(i) + 1;
    m_currentTab = 1;
    return true;
}

QByteArray NoteDocument::composed(bool withSound) const
{
    return composeStored(m_tabs, withSound ? m_openSound : QString(), m_currentTab - 1);
}

NoteDocument::SaveResult NoteDocument::save()
{
    SaveResult result;
    const StdDateTime now = platform::Clock::stamp();
    m_sticky.rec.CHANGEDATE = now.date;
    m_sticky.rec.CHANGETIME = now.time;
    // A colour outside 1 to 7 is stored as 1.
    if (m_sticky.rec.USECOLOR < 1 || m_sticky.rec.USECOLOR > 7)
        m_sticky.rec.USECOLOR = 1;
    // Our record with its composed text is built before get(), because get() overwrites
    // m_sticky.rec with the stored record.
    const Sticky mine = [&] {
        Sticky r = m_sticky.rec;
        r.NOTETEXT = composed(true);
        return r;
    }();

    // Read again by its key before it is rewritten.
    const int found = m_sticky.get(Sticky::ENTRY_KEY);
    // A missing record is added again, a read error is returned without writing, and a found
    // record is put over.
    const QByteArray theirs = m_sticky.rec.NOTETEXT;
    m_sticky.rec = mine;
    if (found == store::RecordNotFound) {
        result.rc = m_sticky.add();
    } else if (found != store::NoError) {
        result.rc = found;
    } else {
        // A merge is needed only when the stored text moved since it was read and is not already
        // ours; keepBothTexts replaces NOTETEXT in m_sticky.rec before the put.
        if (theirs != m_lastStored && theirs != mine.NOTETEXT)
            result.keptBoth = keepBothTexts(theirs);
        result.rc = m_sticky.put();
    }
    if (result.rc == store::NoError) {
        // The text just written becomes the new base; after a failed write the old base stays and
        // m_dirty keeps its value.
        m_lastStored = m_sticky.rec.NOTETEXT;
        m_dirty = false;
    }
    // While open the record holds the text without its sound header.
    m_sticky.rec.NOTETEXT = composed(false);
    return result;
}

NoteDocument::KeptBoth NoteDocument::keepBothTexts(const QByteArray& theirs)
{
    // The stored text and the base are split the same way as ours, without sound headers, so
    // mergeChangedText can compare them tab by tab.
    const auto theirTabs = splitTabs(splitSoundHeader(theirs, nullptr), m_defaultTabName);
    const auto baseTabs = splitTabs(splitSoundHeader(m_lastStored, nullptr), m_defaultTabName);
    // The stamp marks where our text went; e.g. at 14:05 a copy of "Shopping" is titled "Shopping
    // (14:05)".
    const QString stamp = platform::Clock::now().toString(QStringLiteral("HH:mm"));
    const std::vector<NoteTab> ours = m_tabs;
    const QString ourText = ours[size_t(m_currentTab - 1)].text;
    const MergedText merged = mergeChangedText(baseTabs, theirTabs, ours, stamp, m_openSound);

    KeptBoth kept;
    kept.fits = merged.fits;
    // Runs before m_tabs changes, because keepOursInNewNote reads m_tabs when it falls back to the
    // rescue file.
    if (!merged.fits)
        kept.keptIn = keepOursInNewNote(ours, stamp);
    m_tabs = merged.tabs;
    // Typing goes on in the tab that now holds what was in the text box.
    int current = std::min<int>(m_currentTab, int(m_tabs.size()));
    // merged.added holds 0-based tab indexes; the added tab whose text equals our current tab's
    // becomes current, e.g. index 3 gives tab 4.
    for (const int added : merged.added) {
        kept.added.push_back(m_tabs[size_t(added)].name);
        if (m_tabs[size_t(added)].text == ourText)
            current = added + 1;
    }
    setCurrentTab(current);
    // The record gets the merged text with the sound header, which save then puts.
    m_sticky.rec.NOTETEXT = composeStored(m_tabs, m_openSound);
    return kept;
}

// Our text as a note of its own, a copy of this one made now; failing that,
// in a rescue file. Says where it went.
QString NoteDocument::keepOursInNewNote(const std::vector<NoteTab>& ours, const QString& stamp)
{
    // A separate table handle, so m_sticky's record is left as it is.
    StickyTable copy(m_dataDirectory);
    if (copy.open() == store::NoError) {
        copy.rec = m_sticky.rec;
        copy.rec.NOTETEXT = composeStored(ours, m_openSound, m_currentTab - 1);
        copy.rec.TITLEBAR = store::rightTrimmed(m_sticky.rec.TITLEBAR) + QStringLiteral(" (") +
                            stamp + QLatin1Char(')');
        copy.rec.FILENAME = packFileName(std::nullopt, QString());
        const StdDateTime now = platform::Clock::stamp();
        copy.rec.ENTRYDATE = now.date;
        // The copy's key uses the current time plus 0 to 99: a duplicate key tries the next value,
        // and any other error stops the tries and falls to the rescue file.
        for (int step = 0; step < 100; ++step) {
            copy.rec.ENTRYTIME = now.time + step;
            const int rc = copy.add();
            if (rc == store::NoError) {
                copy.close();
                ProgramState::instance().NotesChanged = 1;
                return QStringLiteral("a new note, \"%1\"").arg(copy.rec.TITLEBAR);
            }
            if (rc != store::DuplicateKey)
                break;
        }
        copy.close();
    }
    // writeRescueFile writes m_tabs, so our tabs are swapped in for the call and the merged ones
    // put back after.
    const std::vector<NoteTab> current = m_tabs;
    m_tabs = ours;
    writeRescueFile(platform::Clock::now());
    m_tabs = current;
    return QStringLiteral("a file beside the notes, \"Unsaved note %1 ...\"").arg(noteKey());
}

QString NoteDocument::keptBothMessage(const KeptBoth& kept)
{
    // Nothing to tell when the merge fitted without adding a tab.
    if (kept.fits && kept.added.empty())
        return QString();
    QString text = QStringLiteral("This note was changed elsewhere while it was open here.|");
    if (kept.fits) {
        QStringList names;
        for (const QString& name : kept.added)
            names << QLatin1Char('"') + name + QLatin1Char('"');
        text += QStringLiteral("Both texts are kept: what you wrote here is in the tab %1.")
                    .arg(names.join(QStringLiteral(", ")));
    } else {
        text += QStringLiteral("What you wrote here does not fit beside that text, so it is "
                               "kept in %1.")
                    .arg(kept.keptIn);
    }
    return text;
}

int NoteDocument::reload()
{
    const Sticky current = m_sticky.rec;
    m_sticky.clear();
    m_sticky.rec.ENTRYPER = current.ENTRYPER;
    m_sticky.rec.ENTRYDATE = current.ENTRYDATE;
    m_sticky.rec.ENTRYTIME = current.ENTRYTIME;
    if (const int rc = m_sticky.get(Sticky::ENTRY_KEY); rc != store::NoError) {
        // Gone from the file (deleted elsewhere), or unreadable: what is held
        // stays, so that closing the note writes it back.
        m_sticky.rec = current;
        return rc;
    }
    // A reload starts on tab 1, and loadText makes the stored text the new base for save.
    m_currentTab = 1;
    loadText(m_defaultTabName);
    m_dirty = false;
    return store::NoError;
}

int NoteDocument::remove()
{
    return deleteNoteAndSlips(m_sticky, m_slips);
}

bool NoteDocument::takeSubjectRename(const QString& per, const QString& oldName,
                                     const QString& newName)
{
    Sticky& rec = m_sticky.rec;
    // Compared as the notes file compares them, so that the note takes the
    // new name exactly when the file's notes of that subject did.
    const auto same = [](const QString& a, const QString& b) {
        return store::rightTrimmed(a).compare(store::rightTrimmed(b), Qt::CaseInsensitive) == 0;
    };
    // Only a note of that person under the old subject changes, e.g. "Work  " matches "work"; the
    // record changes in memory and is written by the next save.
    if (!same(rec.ENTRYPER, per) || !same(rec.SUBJECT, oldName))
        return false;
    rec.SUBJECT = store::rightTrimmed(newName);
    return true;
}

QString NoteDocument::writeRescueFile(const QDateTime& now, QString* errorText)
{
    const QByteArray text = rescueText(m_sticky.rec.TITLEBAR, m_tabs);
    // The same text again (a second close, then the session's end) needs no
    // second file.
    if (!m_rescuePath.isEmpty() && text == m_rescuedText && QFileInfo::exists(m_rescuePath))
        return m_rescuePath;
    const RescueResult result = notes::writeRescueFile(m_dataDirectory, noteKey(), text, now);
    if (!result.written) {
        // Nowhere left to write: at least the reason reaches the session's log.
        std::fprintf(stderr, "jotbox: note %s could not be saved, nor its rescue file: %s\n",
                     qUtf8Printable(noteKey()), qUtf8Printable(result.errorText));
        if (errorText)
            *errorText = result.errorText;
        return QString();
    }
    // Remembered only after a successful write, so a failed attempt is tried again on the next
    // call.
    m_rescuedText = text;
    m_rescuePath = result.path;
    return result.path;
}

bool NoteDocument::setToThisNotesSlips()
{
    m_slips.clear();
    m_slips.rec.ENTRYPER = m_sticky.rec.ENTRYPER;
    m_slips.rec.ENTRYDATE = m_sticky.rec.ENTRYDATE;
    m_slips.rec.ENTRYTIME = m_sticky.rec.ENTRYTIME;
    // Set on SUBJECTKEY with this note's key fields; nextSlipOfThisNote then reads on until a slip
    // of another note.
    return m_slips.set(Sticky3::SUBJECTKEY) == store::NoError;
}

bool NoteDocument::nextSlipOfThisNote()
{
    // The person is compared ignoring case, the date and time exactly; the first mismatch or read
    // failure ends the walk.
    return m_slips.next() == store::NoError &&
           m_slips.rec.ENTRYPER.compare(m_sticky.rec.ENTRYPER, Qt::CaseInsensitive) == 0 &&
           m_slips.rec.ENTRYDATE == m_sticky.rec.ENTRYDATE &&
           m_slips.rec.ENTRYTIME == m_sticky.rec.ENTRYTIME;
}

std::vector<Sticky3> NoteDocument::timeSlips()
{
    std::vector<Sticky3> slips;
    if (!setToThisNotesSlips())
        return slips;
    while (nextSlipOfThisNote())
        slips.push_back(m_slips.rec);
    return slips;
}

bool NoteDocument::hasRunningTimeSlip()
{
    // Asked at every opening, and most notes have no slips: one read of the
    // stopwatch dates of this note's slips, not a walk that reads ahead.
    m_slips.clear();
    m_slips.rec.ENTRYPER = m_sticky.rec.ENTRYPER;
    m_slips.rec.ENTRYDATE = m_sticky.rec.ENTRYDATE;
    m_slips.rec.ENTRYTIME = m_sticky.rec.ENTRYTIME;
    static const std::vector<int> wanted = {Sticky3Table::field("LASTDATE")};
    std::vector<Sticky3> slips;
    if (m_slips.select(Sticky3::SUBJECTKEY, -1, {}, wanted, slips) != store::NoError)
        return false;
    // A slip with a non-zero LASTDATE counts as running.
    return std::any_of(slips.begin(), slips.end(),
                       [](const Sticky3& slip) { return slip.LASTDATE != 0; });
}

void NoteDocument::close()
{
    // Also run by the destructor, so the three tables are closed when the document goes.
    m_sticky.close();
    m_subjects.close();
    m_slips.close();
}

} // namespace pinwell::notes
