/*
 * Builds two About-box values from stored data. One is the synchronisation line, which reads the
 * last-transfer text and, when syncFailed is exactly 1, adds an offline note using the retry date
 * and time from the settings. The other is a count of every record in the notes table.
 */
#include "options/AboutText.h"

#include "core/FormatPictures.h"
#include "core/Settings.h"
#include "core/Tables.h"
#include "platform/store/Table.h"

namespace pinwell::options {

QString aboutSyncLine(const platform::SettingsStore& settings, int syncFailed)
{
    constexpr int LineLength = 80;
    QString line = settings::readText(settings, Setting::FTPLastUpdate).left(LineLength);
    if (line.trimmed().isEmpty())
        line = QStringLiteral("None");
    // Only the value 1 adds the note. Trailing spaces are chopped first so the note follows the
    // text at once.
    if (syncFailed == 1) {
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        const qint64 date = settings::readNumber(settings, Setting::FTPNextSyncDate);
        if (date != 0) {
            const qint64 time = settings::readNumber(settings, Setting::FTPNextSyncTime);
            line += QStringLiteral("  (Currently Working OffLine till ") +
                    pictures::format(QStringLiteral("d017"), date) + QStringLiteral("  ") +
                    pictures::format(QStringLiteral("t07"), time) + QLatin1Char(')');
        } else {
            line += QStringLiteral("  (Currently Working OffLine)");
        }
    }
    // The line is cut again because the appended note can take it past 80 characters.
    return line.left(LineLength);
}

int countAllNotes(const QString& dataDirectory, qint64& count)
{
    // The count is reset before opening, so a failed open still leaves it at 0.
    count = 0;
    store::Table<Sticky> notes(dataDirectory);
    if (const int rc = notes.open(); rc != store::NoError)
        return rc;
    return notes.count(count);
}

} // namespace pinwell::options
