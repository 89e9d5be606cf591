#pragma once

#include <QString>
#include <QStringList>

namespace pinwell::platform {
class SettingsStore;
}

// The search history that Manage notes and Find share: "FindNote1" is the
// text searched last.
namespace pinwell::manage {

// The non-blank values numbered 1 to 15, in that order.
QStringList readFindHistory(platform::SettingsStore& settings);
// After a search of `text` was accepted with `history` in the drop list:
// "FindNote1" gets the text, the other entries follow in sorted order. Never
// more than 15 values are written.
//  - Manage notes adds the text to the list when it is missing;
//  - Find never does, and writes only "FindNote1" for a blank text.
void storeManageHistory(platform::SettingsStore& settings, const QString& text,
                        QStringList& history);
void storeFindHistory(platform::SettingsStore& settings, const QString& text,
                      const QStringList& history);
// Removes every "FindNote" value.
void clearFindHistory(platform::SettingsStore& settings);

} // namespace pinwell::manage
