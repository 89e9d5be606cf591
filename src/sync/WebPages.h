#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

// The user's notes as static web pages, written into the data directory for
// the synchronisation run to upload: a desktop style (a start page, one page
// per subject, one per note) or a phone style (one navigation page, one per
// note). Notes with a password are never published. No widgets.
namespace pinwell::sync {

// What one publishing run needs.
struct WebRun
{
    int mode = 1; // the synchronisation mode; 3 (initialise) writes every page
    QString dataDirectory;
    QString user;        // EntryPer
    QString userName;    // "UserName"
    QString baseName;    // "FTPWebpageName", as stored
    bool mobile = false; // "FTPWebpageType" starting with "1"
    qint32 today = 0;
    // Where the shipped style sheets and script are: copied into the data
    // directory when absent there, so a user's own style sheet is kept.
    QString assetDirectory;
    // Called once the note pages are written, before their marks are
    // cleared; tests save a note there as a user could at that moment.
    std::function<void()> pagesWritten;
};

struct WebPagesResult
{
    QStringList queue;     // files to upload, in order
    QStringList withdrawn; // page files that must go from the server
    int notePages = 0;     // note pages written in this run
    // What the server's directory may keep, for isWithdrawnPage: the run's
    // base name and subject page count, and the note pages that stay public
    // (this user's published notes and every note of another user, whose
    // pages are their own runs' business).
    QString baseName;
    int subjectPages = 0;
    QSet<QString> livePages;
    // False when the notes could not all be read: then nothing is withdrawn.
    bool listed = false;
};

// The base name of the run's pages: letters, digits, "-" and "_" kept,
// others made "_", blank becomes "pinwell", cut so that its longest page
// name (with `subjects` numbered pages) fits 31 characters.
QString safeBaseName(const QString& setting, int subjects);
// The number of a subject page: three digits, four past 999.
QString subjectNumber(int k, int subjects);
// A note's page: "pwl" + creation date and time, seven digits each.
QString notePageName(qint32 entryDate, qint32 entryTime);
// Whether a file name is a note page of ours ("pwl" + 14 digits + ".htm").
bool isNotePageName(const QString& name);

// Texts for pages: trailing blanks off, the HTML specials escaped, control
// characters dropped, every character past ASCII as "&#N;". Variant A
// turns line ends into "<br>", variant B into a blank.
QString escapedA(const QString& text);
QString escapedB(const QString& text);
// A subject as the phone page's list id: trailing blanks off, 25
// characters, "&", "'", "#", the double quote and the blank as "_".
QString identifierForm(const QString& subject);

// Whether a file of the server's directory is a page of this user's site
// that the run no longer publishes: a note page of a note now locked or gone,
// or a subject page past the current count. Anything else is left alone.
bool isWithdrawnPage(const WebPagesResult& run, const QString& name);

// Writes the run's pages and returns what to upload and withdraw. Never
// fails as a whole: a page that cannot be written is left out (a note
// keeps its mark for the next run).
WebPagesResult BuildWebPages(const WebRun& run);

// What a synchronisation run calls to write its pages (its
// SyncServices::buildWebPages): the data directory, "FTPWebpageType" and the
// run's mode in, what to upload and withdraw out.
using WebPagesBuilder =
    std::function<WebPagesResult(const QString& dataDirectory, const QString& style, int mode)>;

// The program's builder, from the user's settings: while "FTPAsWebpage" is
// not 1 it writes nothing at all (no page, no style sheet) and withdraws
// nothing; else BuildWebPages for ProgramState's user and today, with
// "FTPWebpageName" and "UserName", and the shipped assets from
// assetDirectory.
WebPagesBuilder settingsWebPages(const QString& assetDirectory);

} // namespace pinwell::sync
