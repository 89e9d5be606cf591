#pragma once

#include "cliplog/ClipboardState.h"
#include "core/Tables.h"

#include <QString>
#include <QStringList>
#include <vector>

// What the clipboard log window reads and changes in the log file, without
// widgets. Every function returns the store's error unless it says otherwise.
namespace pinwell::cliplog {

// The window's seven tabs.
enum class LogView {
    Mine = 1,        // the user's entries
    Today = 2,       // the user's entries of today
    OthersYesterday, // the other users' entries of yesterday
    Patterns4,       // the user's entries holding a pattern of tab 4
    Patterns5,
    Patterns6,
    Favourites, // the user's favourites, by their text
};

// One row of the list: what it shows and how to find the entry again.
struct LogRow
{
    qint32 date = 0;
    qint32 time = 0;
    QString sortField;
    quint8 favourite = 0;
    qint64 recno = 0;
};

// What a list shows: a view, and a search text every entry must hold
// (compared upper-cased, trailing blanks off; blank: no search).
struct LogFilter
{
    LogView view = LogView::Mine;
    QString search;
    QString user;     // EntryPer
    qint32 today = 0; // standard date
    std::vector<ClipboardPattern> patterns;
};

// How long a purge waits for the log's lock before it gives up, deleting
// nothing.
inline constexpr int PurgeLockWaitMs = 6000;

// Reads the log a page at a time, in the view's order: newest first, the
// favourites by their text.
class LogReader
{
public:
    explicit LogReader(const QString& dataDirectory);
    int open();
    // The next page of at most `count` rows after the last row read; empty
    // at the end. `rc` gets the store's error.
    std::vector<LogRow> nextPage(const LogFilter& filter, int count, int* rc);
    // From the first row again.
    void restart() { m_hasLast = false; }
    // The whole text of an entry, or an empty text when it is gone.
    QString contents(const LogRow& row);
    // Finds the entry of a row again by its key (date and time); false when
    // it is gone. `recno` gets its record number now.
    bool find(const LogRow& row, qint64* recno = nullptr);

    int setFavourite(const LogRow& row);
    int remove(const LogRow& row);
    // Every entry of every user, favourites too, in one transaction: when
    // any step fails the log is left as it was. The file stays where it is
    // (other handles have it open) and the freed pages are overwritten.
    int empty();
    // Deletes the user's entries older than `days` days before today that
    // are not favourites, in one transaction; nothing when days <= 0 or the
    // file's lock is not had within `lockWaitMs` (FileLocked). `deleted`
    // gets how many.
    int purge(const QString& user, qint32 today, int days, int* deleted = nullptr,
              int lockWaitMs = PurgeLockWaitMs);

    Sticky5Table& table() { return m_log; }

private:
    int positionOn(const LogRow& row);

    Sticky5Table m_log;
    bool m_hasLast = false;
    Sticky5 m_last;
    qint64 m_lastRecno = 0;
};

// Turns a text into a new note of the user, filed under `subject` (added for
// the user when missing), made now; `noteKey` gets its key.
int noteFromText(const QString& dataDirectory, const QString& user, const QString& subject,
                 const QString& text, QString* noteKey);

// Whether the Website button works for an entry's text: a web address alone
// (http or https, or starting "www."), without blanks. The address to open,
// or empty when the button stays disabled.
QString webAddress(const QString& text);

} // namespace pinwell::cliplog
