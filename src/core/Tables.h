#pragma once

#include "platform/store/Decimal.h"
#include "platform/store/Table.h"
#include "platform/store/TableDef.h"

#include <QByteArray>
#include <QString>

// The record layouts of the two data files. Field members carry the field
// labels without their prefix, so STI:ENTRYPER reads sti.rec.ENTRYPER.
// Texts are held without trailing blanks; memos are raw bytes.
namespace pinwell {

inline constexpr const char* NotesFileBase = "JOTBOX";      // JOTBOX.TPS
inline constexpr const char* ClipboardFileBase = "JOTBOX2"; // JOTBOX2.TPS
inline constexpr int NoteTextLimit = 25000;

// STICKY: one record per note.
struct Sticky
{
    enum Key { ENTRY_KEY, SUBJECT_KEY, WARN_KEY, CHANGEKEY };

    QString ENTRYPER;   // 3: owner's initials
    qint32 ENTRYDATE{}; // creation date (standard date)
    qint32 ENTRYTIME{}; // creation time (standard time)
    qint32 WARNDATE{};  // alarm date, 0 = no alarm
    qint32 WARNTIME{};
    qint32 CHANGEDATE{};
    qint32 CHANGETIME{};
    quint8 USECOLOR{}; // 1..7
    QString SUBJECT;   // 25
    QString TITLEBAR;  // 35
    quint8 FILED{};
    QString FILENAME;    // 256: geometry (1-24), attachment text (25-152), web mark (153)
    QString NAME;        // 40
    QString STREET;      // 120
    QString PHONE;       // 40
    QString PHONE2;      // 40
    QString CELL;        // 40
    QString EMAIL;       // 50
    QString WEB;         // 50
    QString STOREDID;    // 20: the note's password, blank = not locked
    QString STOREDHINT;  // 20
    quint8 SKIPONOPEN{}; // opening rule 0, 1 or 2
    QByteArray NOTETEXT; // memo, up to 25000 characters

    static const store::TableDef& definition();
    template <class Self, class F> static void fields(Self& s, F&& f)
    {
        f(s.ENTRYPER), f(s.ENTRYDATE), f(s.ENTRYTIME), f(s.WARNDATE), f(s.WARNTIME),
            f(s.CHANGEDATE), f(s.CHANGETIME), f(s.USECOLOR), f(s.SUBJECT), f(s.TITLEBAR),
            f(s.FILED), f(s.FILENAME), f(s.NAME), f(s.STREET), f(s.PHONE), f(s.PHONE2), f(s.CELL),
            f(s.EMAIL), f(s.WEB), f(s.STOREDID), f(s.STOREDHINT), f(s.SKIPONOPEN), f(s.NOTETEXT);
    }
};

// STICKY2: the subjects a user has defined; parent of STICKY.
struct Sticky2
{
    enum Key { SUBJECTKEY };

    QString ENTRYPER; // 3
    QString SUBJECT;  // 25

    static const store::TableDef& definition();
    template <class Self, class F> static void fields(Self& s, F&& f)
    {
        f(s.ENTRYPER), f(s.SUBJECT);
    }
};

// STICKY3: time slips recorded against notes.
struct Sticky3
{
    enum Key { SUBJECTKEY };

    QString ENTRYPER;   // 3: owner of the note
    qint32 ENTRYDATE{}; // note's creation date
    qint32 ENTRYTIME{}; // note's creation time
    QString SUBJECT;    // 128: comment on the work
    qint32 LOGDATE{};
    qint32 LOGTIME{};
    store::Decimal<2> HOURS;
    store::Decimal<5> RATE;
    qint32 LASTDATE{}; // stopwatch start date, 0 = not running
    qint32 LASTTIME{};
    qint32 NOTETYPE{};
    QString LINETEXT; // 64

    static const store::TableDef& definition();
    template <class Self, class F> static void fields(Self& s, F&& f)
    {
        f(s.ENTRYPER), f(s.ENTRYDATE), f(s.ENTRYTIME), f(s.SUBJECT), f(s.LOGDATE), f(s.LOGTIME),
            f(s.HOURS), f(s.RATE), f(s.LASTDATE), f(s.LASTTIME), f(s.NOTETYPE), f(s.LINETEXT);
    }
};

// STICKY4: the address book of network connections.
struct Sticky4
{
    enum Key { MAIN_KEY };

    QString CONNECTIONNAME; // 64
    QString LOCATION;       // 20
    QString FULLNAME;       // 64
    QString IPADDRESS;      // 32
    qint16 IPPORT{};        // 0 = default port
    QString IPPASSWORD;     // 30
    QString MISC;           // 200

    static const store::TableDef& definition();
    template <class Self, class F> static void fields(Self& s, F&& f)
    {
        f(s.CONNECTIONNAME), f(s.LOCATION), f(s.FULLNAME), f(s.IPADDRESS), f(s.IPPORT),
            f(s.IPPASSWORD), f(s.MISC);
    }
};

// STICKY5: the clipboard log, in JOTBOX2.TPS.
struct Sticky5
{
    enum Key { LOG_KEY, CONTENTS_KEY, FAVORITE_KEY };

    qint32 LOGDATE{};
    qint32 LOGTIME{};
    QString LOGUSER;   // 3
    QString EXTRACODE; // 64
    quint8 FAVORITE{};
    QString SORTFIELD;   // 255: first 255 characters of the text
    QByteArray CONTENTS; // memo, up to 25000 characters

    static const store::TableDef& definition();
    template <class Self, class F> static void fields(Self& s, F&& f)
    {
        f(s.LOGDATE), f(s.LOGTIME), f(s.LOGUSER), f(s.EXTRACODE), f(s.FAVORITE), f(s.SORTFIELD),
            f(s.CONTENTS);
    }
};

using StickyTable = store::Table<Sticky>;
using Sticky2Table = store::Table<Sticky2>;
using Sticky3Table = store::Table<Sticky3>;
using Sticky4Table = store::Table<Sticky4>;
using Sticky5Table = store::Table<Sticky5>;

} // namespace pinwell
