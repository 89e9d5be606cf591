#pragma once

#include "core/NoteKey.h"
#include "core/NoteText.h"
#include "core/Tables.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace pinwell::notes {

// One note's data while it is open: its record, its text split into tabs,
// the tab being edited, the opening sound, and whether it has changed since
// it was written. It reads, writes, reloads and deletes the note and never
// loses what it holds: a record that went away is added anew, a record that
// was rewritten elsewhere keeps both texts, and a text that cannot be
// written goes to a rescue file. No widgets: the note window pushes its text
// box into the current tab before any command and renders from here.
class NoteDocument
{
public:
    // Both texts kept by a save that found the stored text changed elsewhere.
    struct KeptBoth
    {
        bool fits = true;           // ours is in the tabs `added`
        std::vector<QString> added; // names of the tabs that hold ours
        QString keptIn;             // where ours went when it did not fit
    };
    struct SaveResult
    {
        int rc = 0; // the store's error
        // Set when the text was changed elsewhere; the tabs have changed too.
        std::optional<KeptBoth> keptBoth;
    };

    explicit NoteDocument(const QString& dataDirectory);
    ~NoteDocument();
    NoteDocument(const NoteDocument&) = delete;
    NoteDocument& operator=(const NoteDocument&) = delete;

    // Opens the notes table; the store's error. Without the subjects or the
    // time slips the note still opens (filed under no subject, no slips).
    int open();
    // Reads the note with this key (the store's error: RecordNotFound when
    // there is none).
    int read(const NoteKey& key);
    // Adds a new note of these initials, made now and filed under the first
    // subject; the store's error when it could not be written.
    int create(const QString& per, const QString& title, int colour);
    // Takes the sound header off the record's text and splits the rest into
    // tabs, starting at the current tab (the first when out of range).
    void loadText(const QString& defaultTabName);
    // Shows another text in place of the one read (the welcome text of a
    // first note); what is stored stays as read until the next save.
    void setBody(const QByteArray& body, const QString& defaultTabName);

    QString noteKey() const;
    QString filePath() const;
    const QString& dataDirectory() const { return m_dataDirectory; }
    Sticky& record() { return m_sticky.rec; }
    const Sticky& record() const { return m_sticky.rec; }
    const QString& openSound() const { return m_openSound; }

    // Tabs are numbered from 1. Once the text is loaded there is always at
    // least one, and the current tab is always one of them.
    const std::vector<NoteTab>& tabs() const { return m_tabs; }
    int currentTab() const { return m_currentTab; }
    // Out-of-range numbers choose the first tab.
    void setCurrentTab(int number);
    // The text box's text as the current tab's.
    void setCurrentText(const QString& text);
    // Room for the current tab's text, in stored characters.
    int roomForCurrentTab() const;
    // Adds a tab after the last and makes it current; false at MaxTabs.
    bool addTab(const QString& name);
    // Removes the current tab when it is not the first; the first becomes
    // current. False when there was nothing to remove.
    bool removeCurrentTab();
    // The properties window's tab list in place of the tabs: renumbered from
    // 1, one empty tab when none is left, `current` (1-based) made current.
    void replaceTabs(std::vector<NoteTab> tabs, int current);
    // The sound played when the note opens; blank for none.
    void setOpenSound(const QString& path) { m_openSound = path; }
    // The text as stored, with or without the sound header.
    QByteArray composed(bool withSound) const;

    bool isDirty() const { return m_dirty; }
    void setDirty(bool dirty) { m_dirty = dirty; }

    // Writes the note, stamped now. The record is read again by its key
    // first: when it is gone it is added anew; when its text is no longer the
    // one last read or written here, both texts are kept. The dirty flag is
    // cleared only when the write succeeded.
    SaveResult save();
    // Reads the stored note again, from its first tab (the store's error).
    // A note gone from the file keeps what is held, so that a save writes it
    // back rather than losing it.
    int reload();
    // Deletes the note and its time slips in one write; the store's error of
    // the first step that failed (a note that cannot be deleted keeps its
    // slips).
    int remove();
    // Its subject was renamed in the file (the notes of that subject took the
    // new name there): the held record takes it too, so that the next save
    // keeps it. False when the note is not of that user and subject.
    bool takeSubjectRename(const QString& per, const QString& oldName, const QString& newName);
    // The held text in a rescue file; its path, or empty with the reason in
    // errorText when none could be written. The same text twice makes one
    // file.
    QString writeRescueFile(const QDateTime& now, QString* errorText = nullptr);

    // The note's time slips, in key order; and whether one of them runs.
    std::vector<Sticky3> timeSlips();
    bool hasRunningTimeSlip();

    // Closes the tables (the note is done with).
    void close();

    // The message a save with both texts kept shows, or empty when nothing
    // needs saying (ours merged into the tabs it was in).
    static QString keptBothMessage(const KeptBoth& kept);

private:
    KeptBoth keepBothTexts(const QByteArray& theirs);
    QString keepOursInNewNote(const std::vector<NoteTab>& ours, const QString& stamp);
    bool setToThisNotesSlips();
    bool nextSlipOfThisNote();

    QString m_dataDirectory;
    StickyTable m_sticky;
    Sticky2Table m_subjects;
    Sticky3Table m_slips;
    QString m_defaultTabName;
    std::vector<NoteTab> m_tabs;
    int m_currentTab = 1;
    QString m_openSound;
    QByteArray m_lastStored;
    bool m_dirty = false;
    QByteArray m_rescuedText; // what the last rescue file holds
    QString m_rescuePath;
};

} // namespace pinwell::notes
