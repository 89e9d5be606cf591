#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

namespace pinwell {

// One entry of OpenNotes: an open note window and its window id.
struct OpenNote
{
    QString noteId; // the note's NoteKey (first 17 characters)
    int windowId = 0;
};

// The program-wide values, once per process. Every window runs on the main
// thread, so plain members are enough; each value has one writer at a time.
// (The attach dialog's title search and a note's tile position belong to one
// window each and are members of those windows.)
struct ProgramState
{
    static ProgramState& instance();
    // Back to the values of a fresh process (tests).
    void reset() { *this = ProgramState(); }

    QString EntryPer = QStringLiteral("   "); // the current user's initials
    QString UserName;
    std::vector<OpenNote> OpenNotes;
    // Note windows that wait for their password: not open yet, so never
    // shown, tiled or saved, but asked for again they bring their prompt
    // forward instead of starting another.
    std::vector<OpenNote> OpeningNotes;
    QStringList Translations; // message n is entry n - 1

    QString FindWhat;     // GLO:FINDWHAT
    quint8 MatchCase = 0; // GLO:MATCHCASE
    QString TextFileName;
    QString RestoreFileName;
    QString FolderForNextNote;
    QString StartDirectory;
    QString DataDirectory;
    QString HelpFilePath;

    int ControlThread = 0;
    int ListenerThread = 0;
    int ManageNotesThread = 0;
    int ClipboardViewerThread = 0;

    int NoteAdjustDown = 0;
    std::array<int, 7> CustomColors{}; // 0 = built-in colour
    std::array<QString, 6> HotKeyTexts;
    quint8 NoteClosedFlag = 0;
    // Attachment texts of notes the user closed while their window was on
    // the screen: the attachment scan leaves those alone until it is gone.
    QStringList DismissedAttachments;
    quint8 ShuttingDown = 0;
    int TileStep = 0;

    // Copies of settings read at start (core/Settings.h has the table; values
    // read where they are used, such as "EnableNetworking", are not copied).
    // The network listener's settings: they move to the network subsystem
    // (src/net) when its listener lands.
    int NetworkPort = 0;
    QString NetworkPassword;
    quint8 NetworkHide = 0;
    quint8 NetworkSenderName = 0;
    // The clipboard log's settings: they move to the clipboard log subsystem
    // when it lands.
    int DisableCbHook = 0; // "ClipboardDisable"
    quint8 ClipboardHistoryC = 0;
    qint16 ClipboardHistoryD = 0;
    QString ClipboardFilterA, ClipboardFilterB, ClipboardFilterC;
    std::array<QString, 4> ClipboardFilters; // "ClipboardFilter0" .. "ClipboardFilter3"

    // Copies the control window and the notes read at start.
    quint8 SortNotes = 0;
    quint8 PopupSkip = 0;
    quint8 PopupFocus = 0;
    int TaskOpenLast = 0;
    quint8 PlaySounds = 0;
    int InactiveTransparency = 0;

    // Synchronisation state: written by the note windows, the control window
    // and the synchronisation run (src/sync), so it stays here where all of
    // them reach it.
    int SyncSilent = 0;
    int DownloadPending = 0;
    int StartupSyncDone = 0;
    int NotesChanged = 0;
    int SyncFailed = 0;
    int StartupRetry = 0;
    qint64 SyncAfterTime = 0;

    // OpenNotes helpers.
    void addOpenNote(const QString& noteId, int windowId);
    void removeOpenNote(int windowId);
    // The window id of the open note with that key, 0 when it is not open.
    int findOpenNote(const QString& noteId) const;
    // The same for OpeningNotes.
    void removeOpeningNote(int windowId);
    int findOpeningNote(const QString& noteId) const;

    // Told each time a note window leaves OpenNotes or OpeningNotes, which a
    // closing note does last, after it has set NoteClosedFlag and
    // SyncAfterTime: the control window wakes for those from here instead of
    // looking at them twenty times a second. One listener (the control
    // window); empty for none. It outlives reset().
    static void setNoteWindowLeftListener(std::function<void()> listener);
};

// The text of message n from the language table; empty when there is none.
QString Translate(int n);
// The text of message n, or `design` (UTF-8) when the table has none: the
// windows still read when the language file is missing or short.
QString TranslateOr(int n, const char* design);

} // namespace pinwell
