#pragma once

#include "core/Tables.h"
#include "platform/store/Table.h"
#include "platform/store/TableDef.h"

#include <QByteArray>
#include <QString>

namespace pinwell {

// The notes table as older versions wrote it: the same table STICKY in
// JOTBOX.TPS, without the change stamp and without the key over it. jotbox
// opening such a file with the current layout gets error 47; jotboxcvt reads
// it with this declaration. Tests make files of this layout with it too.
struct OldSticky
{
    enum Key { ENTRY_KEY, SUBJECT_KEY, WARN_KEY };

    QString ENTRYPER;   // 3
    qint32 ENTRYDATE{}; // LONG: creation date
    qint32 ENTRYTIME{}; // LONG: creation time
    qint32 WARNDATE{};  // DATE: alarm date, 0 = no alarm
    qint32 WARNTIME{};  // TIME
    quint8 USECOLOR{};
    QString SUBJECT;  // 25
    QString TITLEBAR; // 35
    quint8 FILED{};
    QString FILENAME;   // 256
    QString NAME;       // 40
    QString STREET;     // 120
    QString PHONE;      // 40
    QString PHONE2;     // 40
    QString CELL;       // 40
    QString EMAIL;      // 50
    QString WEB;        // 50
    QString STOREDID;   // 20
    QString STOREDHINT; // 20
    quint8 SKIPONOPEN{};
    QByteArray NOTETEXT; // memo, up to 25000 characters

    static const store::TableDef& definition();
    template <class Self, class F> static void fields(Self& s, F&& f)
    {
        f(s.ENTRYPER), f(s.ENTRYDATE), f(s.ENTRYTIME), f(s.WARNDATE), f(s.WARNTIME), f(s.USECOLOR),
            f(s.SUBJECT), f(s.TITLEBAR), f(s.FILED), f(s.FILENAME), f(s.NAME), f(s.STREET),
            f(s.PHONE), f(s.PHONE2), f(s.CELL), f(s.EMAIL), f(s.WEB), f(s.STOREDID),
            f(s.STOREDHINT), f(s.SKIPONOPEN), f(s.NOTETEXT);
    }
};

using OldStickyTable = store::Table<OldSticky>;

} // namespace pinwell
