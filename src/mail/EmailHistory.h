#pragma once

#include <QString>
#include <QStringList>

namespace pinwell::platform {
class SettingsStore;
}

// The last ten addresses mail went to, "01" (the latest) to "10" in the
// settings' "Email" section.
namespace pinwell::mail {

inline constexpr int HistorySize = 10;
inline constexpr int EmailLength = 50;

// The non-blank addresses, sorted by text (as the drop list shows them).
QStringList readEmailHistory(const platform::SettingsStore& store);
// `chosen` becomes "01"; the listed addresses follow from "02" in list
// order, leaving out those equal to it (trimmed, letter case ignored) and
// what would go beyond "10". A blank `chosen` changes nothing.
bool rememberEmail(platform::SettingsStore& store, const QString& chosen,
                   const QStringList& listed);
// "01" to "10" written empty.
bool clearEmailHistory(platform::SettingsStore& store);

} // namespace pinwell::mail
