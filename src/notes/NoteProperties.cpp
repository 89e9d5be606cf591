/*
 * Holds the decisions of a note's properties window that need no widgets: the alarm's quick
 * settings and date steps, the check on a sound path, folder lookup and creation in the subjects
 * table, the tab-name prompt, and the tab list as it is edited. chooseFolder relies on userFolders
 * reading every folder of the user before it adds one, so a failed read never creates a second
 * folder of the same name. TabListEdit keeps the rows and the current row together until result
 * and resultCurrent hand back the outcome.
 */
#include "notes/NoteProperties.h"

#include "core/NoteRecords.h"
#include "core/ProgramState.h"
#include "core/Tables.h"
#include "platform/Dialogs.h"
#include "platform/store/Blanks.h"
#include "platform/store/StoreError.h"
#include "platform/store/Utf8Cut.h"

#include <QDate>
#include <algorithm>

namespace pinwell::notes {

namespace {

constexpr int SubjectLength = 25;
// 12:59:00 as a standard time: from then on 13:00 today is too close.
constexpr qint32 LastOnePmClock = 12 * StdTime::Hour + 59 * StdTime::Minute;

// Subjects are kept cut to 25 characters without trailing blanks, so typed names are compared in
// the same form.
QString storedSubject(const QString& name)
{
    return store::rightTrimmed(store::cutToCharacters(name, SubjectLength));
}

// The date and the minute of `date` plus `minutes` from 00:00 of it.
StdDateTime atMinute(qint32 date, qint64 minutes)
{
    // Example: 22:30 plus three hours is 1530 minutes, giving one day on and minute 90, which is
    // 01:30.
    const qint64 days = minutes / (24 * 60);
    const qint64 minute = minutes % (24 * 60);
    const qint32 day = StdDate::addDays(date, days);
    // A day StdDate::addDays cannot reach gives the empty {} result.
    if (day == StdDate::None)
        return {};
    return {day, StdTime::fromHms(int(minute / 60), int(minute % 60))};
}

} // namespace

bool quickAlarmEnabled(int choice, qint32 clock)
{
    if (choice < 1 || choice > QuickAlarmCount)
        return false;
    // Only choice 6 depends on the clock; the others are enabled whenever they are in range.
    return choice != QuickAlarmOnePm || clock <= LastOnePmClock;
}

StdDateTime quickAlarm(int choice, StdDateTime now)
{
    if (choice < 1 || choice > QuickAlarmCount || !StdDate::isValid(now.date))
        return {};
    // Whole minutes since midnight; no time reads as midnight.
    const qint64 minutes = StdTime::isValid(now.time) ? (now.time - 1) / StdTime::Minute : 0;
    switch (choice) {
    case 6:
        return atMinute(now.date, 13 * 60);
    case 7:
        return atMinute(StdDate::addDays(now.date, 1), 9 * 60);
    case 8:
        return atMinute(StdDate::addDays(now.date, 7), minutes);
    default:
        // Choices 1 to 5 add that many hours to the current minute, and atMinute carries the
        // result past midnight.
        return atMinute(now.date, minutes + qint64(choice) * 60);
    }
}

qint32 sameDayNextMonth(qint32 date)
{
    const QDate d = StdDate::toQDate(date);
    if (!d.isValid())
        return StdDate::None;
    // Starting from the first of the month keeps addMonths from clamping the day: 31 January 2023
    // goes to 1 February, then 30 days on to 3 March.
    const QDate first = QDate(d.year(), d.month(), 1).addMonths(1);
    return StdDate::fromQDate(first.addDays(d.day() - 1));
}

bool soundPathStorable(const QString& path)
{
    if (path.contains(QLatin1Char(']')) || path.contains(QLatin1Char('\n')) ||
        path.contains(QLatin1Char('\r')))
        return false;
    // A name that was not UTF-8 on disk arrives with replacement characters
    // or lone surrogates, and would never find the file again.
    if (path.contains(QChar::ReplacementCharacter) || QString::fromUtf8(path.toUtf8()) != path)
        return false;
    // Counted in code points, so a surrogate pair counts once.
    return path.toUcs4().size() <= SoundPathLength;
}

std::vector<QString> userFolders(const QString& dataDirectory, const QString& per, int* rc)
{
    std::vector<QString> out;
    Sticky2Table subjects(dataDirectory);
    int r = subjects.open();
    if (r == store::NoError) {
        // One read of the user's range, as thousands of folders may be kept.
        static const std::vector<int> wanted = {Sticky2Table::field("ENTRYPER"),
                                                Sticky2Table::field("SUBJECT")};
        const QString owner = store::rightTrimmed(per);
        subjects.rec.ENTRYPER = per;
        // The keyed read starts at the user's ENTRYPER, but the callback still checks each
        // record's owner, case-insensitively and without trailing blanks, and skips blank
        // subjects.
        r = subjects.select(Sticky2::SUBJECTKEY, 1, {}, wanted, [&](const Sticky2& s) {
            if (store::rightTrimmed(s.ENTRYPER).compare(owner, Qt::CaseInsensitive) != 0)
                return;
            const QString name = store::rightTrimmed(s.SUBJECT);
            if (!name.trimmed().isEmpty())
                out.push_back(name);
        });
    }
    if (rc)
        *rc = r == store::NoMoreRecords ? store::NoError : r;
    return out;
}

FolderChoice chooseFolder(const QString& dataDirectory, const QString& per, const QString& typed)
{
    FolderChoice out;
    // Blanks around the typed name are trimmed first, so "  Work" and "Work" name the same folder.
    const QString wanted = storedSubject(typed.trimmed());
    if (wanted.isEmpty())
        return out;
    int rc = store::NoError;
    for (const QString& folder : userFolders(dataDirectory, per, &rc))
        if (folder.compare(wanted, Qt::CaseInsensitive) == 0) {
            out.subject = folder;
            return out;
        }
    if (rc != store::NoError) {
        // Unread folders might hold the name: adding it could make a twin.
        out.rc = rc;
        return out;
    }
    // Reached only after a complete read found no match.
    out.rc = insertSubject(dataDirectory, per, wanted, nullptr);
    if (out.rc == store::NoError) {
        out.subject = wanted;
        out.added = true;
    }
    return out;
}

QString MainPropertiesTab(int mode, const QString& current)
{
    platform::Dialogs::TextRequest ask;
    ask.windowName = QStringLiteral("MainPropertiesTab");
    ask.title = TranslateOr(mode == 0 ? 282 : 283, mode == 0 ? "New Tab" : "Rename Tab");
    ask.prompt = TranslateOr(288, "Tab Name") + QLatin1Char(':');
    ask.text = mode == 0 ? QString() : store::rightTrimmed(current);
    ask.maxLength = TabNameLength;
    ask.okText = TranslateOr(4, "OK");
    ask.cancelText = TranslateOr(5, "Cancel");
    ask.width = 215;
    ask.height = 65;
    const std::optional<QString> name = platform::Dialogs::instance().askText(ask);
    const QString cut =
        name ? store::rightTrimmed(store::cutToCharacters(*name, TabNameLength)) : QString();
    return cut.trimmed().isEmpty() ? QString() : cut;
}

TabListEdit::TabListEdit(std::vector<NoteTab> tabs, int current) : m_tabs(std::move(tabs))
{
    // A current tab outside 1..size selects the first row.
    m_currentRow = current >= 1 && current <= int(m_tabs.size()) ? current - 1 : 0;
}

bool TabListEdit::move(int row, int delta)
{
    const int other = row + delta;
    if (row < 0 || row >= int(m_tabs.size()) || other < 0 || other >= int(m_tabs.size()))
        return false;
    std::swap(m_tabs[size_t(row)], m_tabs[size_t(other)]);
    // The current row follows its tab through the swap, and every tab is then renumbered by
    // position.
    if (m_currentRow == row)
        m_currentRow = other;
    else if (m_currentRow == other)
        m_currentRow = row;
    for (size_t i = 0; i < m_tabs.size(); ++i)
        m_tabs[i].number = int(i) + 1;
    return true;
}

void TabListEdit::toggleMark(int row, const QString& mark)
{
    if (row < 0 || row >= int(m_tabs.size()))
        return;
    QString& deleted = m_tabs[size_t(row)].deletedMark;
    deleted = deleted.isEmpty() ? mark : QString();
    // Set on every toggle, even one that clears a mark again, so resultCurrent then falls back to
    // the first tab.
    m_marksTouched = true;
}

bool TabListEdit::rename(int row, const QString& name)
{
    const QString cut = store::rightTrimmed(store::cutToCharacters(name, TabNameLength));
    if (row < 0 || row >= int(m_tabs.size()) || cut.trimmed().isEmpty())
        return false;
    m_tabs[size_t(row)].name = cut;
    return true;
}

bool TabListEdit::isMarked(int row) const
{
    return row >= 0 && row < int(m_tabs.size()) && !m_tabs[size_t(row)].deletedMark.isEmpty();
}

std::vector<NoteTab> TabListEdit::result(bool ok) const
{
    std::vector<NoteTab> out;
    out.reserve(m_tabs.size());
    for (const NoteTab& tab : m_tabs) {
        // On Cancel the marked tabs stay; every kept tab loses its mark and is numbered by its new
        // position.
        if (ok && !tab.deletedMark.isEmpty())
            continue;
        out.push_back(tab);
        out.back().deletedMark.clear();
        out.back().number = int(out.size());
    }
    return out;
}

int TabListEdit::resultCurrent() const
{
    return m_marksTouched ? 1 : m_currentRow + 1;
}

} // namespace pinwell::notes
