/*
 * Keeps up to HistorySize mail addresses in numbered settings entries. Reading trims each entry,
 * drops blank ones and sorts them for display. Remembering puts the chosen address first, then the
 * listed ones without case-insensitive duplicates, and rewrites all ten entries in one write, so
 * stale entries never linger past the list's end.
 */
#include "mail/EmailHistory.h"

#include "core/Settings.h"

#include <algorithm>

namespace pinwell::mail {

namespace {

// All ten values in one change of the settings file.
bool writeHistory(platform::SettingsStore& store, const QStringList& v)
{
    using settings::emailAddress;
    // value(i) is an empty string past the list's end, so a shorter list blanks the remaining
    // entries.
    return settings::writeValues(store, {{emailAddress(1), v.value(0)},
                                         {emailAddress(2), v.value(1)},
                                         {emailAddress(3), v.value(2)},
                                         {emailAddress(4), v.value(3)},
                                         {emailAddress(5), v.value(4)},
                                         {emailAddress(6), v.value(5)},
                                         {emailAddress(7), v.value(6)},
                                         {emailAddress(8), v.value(7)},
                                         {emailAddress(9), v.value(8)},
                                         {emailAddress(10), v.value(9)}});
}

} // namespace

QStringList readEmailHistory(const platform::SettingsStore& store)
{
    QStringList out;
    for (int n = 1; n <= HistorySize; ++n) {
        const QString address = settings::readText(store, settings::emailAddress(n)).trimmed();
        if (!address.isEmpty())
            out << address;
    }
    // Case-insensitive order, with ties broken case-sensitively so that "Bob@x" and "bob@x" always
    // come out the same way round.
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return out;
}

bool rememberEmail(platform::SettingsStore& store, const QString& chosen, const QStringList& listed)
{
    // Trimmed first, then cut to EmailLength characters.
    const QString address = chosen.trimmed().left(EmailLength);
    if (address.isEmpty())
        return true;
    QStringList kept{address};
    for (const QString& other : listed) {
        const QString o = other.trimmed();
        // Stops once ten are kept, the chosen address included.
        if (kept.size() >= HistorySize)
            break;
        if (o.isEmpty() || std::any_of(kept.begin(), kept.end(), [&](const QString& k) {
                return k.compare(o, Qt::CaseInsensitive) == 0;
            }))
            continue;
        kept << o;
    }
    return writeHistory(store, kept);
}

bool clearEmailHistory(platform::SettingsStore& store)
{
    // An empty list writes all ten entries empty.
    return writeHistory(store, {});
}

} // namespace pinwell::mail
