#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace pinwell {

// The text identity of a note, 17 characters: the creation date as seven
// digits with leading zeros, the creation time the same way, then the owner's
// three initials (blank-padded). Note windows are started with it, posted it
// and found by it in the list of open notes.
//
// Date 0 with time 0 is the key of a note that does not exist yet: a window
// started with it makes a new note for those initials.
class NoteKey
{
public:
    static constexpr int Length = 17;
    static constexpr int NumberDigits = 7;
    static constexpr int PerLength = 3;

    NoteKey() = default;
    // per is cut to three characters and blank-padded.
    NoteKey(qint32 date, qint32 time, const QString& per);

    // The key that asks for a new note of these initials.
    static NoteKey newNote(const QString& per);

    // Exactly a key: 14 digits, then 1 to 3 characters of initials (fewer
    // than three only when the text ends there; surrounding blanks are
    // ignored). nullopt for anything else, see isValid().
    static std::optional<NoteKey> parse(const QString& text);

    qint32 date() const { return m_date; }
    qint32 time() const { return m_time; }
    // The initials as stored: three characters, blank-padded.
    const QString& per() const { return m_per; }

    bool isNew() const { return m_date == 0 && m_time == 0; }
    // Date 0 or a valid standard date, time 0 or a valid standard time, and
    // initials with at least one visible character and no control character.
    bool isValid() const;

    // The 17-character form; an empty string when !isValid(), so that a
    // damaged key is never passed on as if it named a note.
    QString toString() const;

    friend bool operator==(const NoteKey&, const NoteKey&) = default;

private:
    qint32 m_date = 0;
    qint32 m_time = 0;
    QString m_per = QStringLiteral("   ");
};

// How a note window is started: the numbers are the ones on the command line
// of a note process.
enum class NoteMode {
    Normal = 0,
    AlarmDue = 1, // its alarm is due: a banner and the alarm sound
    Received = 2, // just received from another user: it flashes
};

// What a note window is started with: a key, optionally followed by a
// cascade index of up to three digits (characters 18-20) that spreads notes
// opened together across the screen.
struct NoteArgument
{
    static constexpr int MaxCascade = 999;

    NoteKey key;
    int cascade = 0; // 0 = none

    // A key followed by nothing or by 1 to 3 digits; blanks around the whole
    // text are ignored. nullopt for anything else.
    static std::optional<NoteArgument> parse(const QString& text);
    // The key, then the cascade index when it is above 0 (indices above 999
    // are written as 999 to keep the three-character field). Empty when the
    // key is not valid.
    QString toString() const;

    friend bool operator==(const NoteArgument&, const NoteArgument&) = default;
};

} // namespace pinwell
