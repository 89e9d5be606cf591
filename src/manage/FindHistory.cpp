#include "manage/FindHistory.h"

#include "core/Settings.h"
#include "platform/settings/SettingsStore.h"
#include "platform/store/Blanks.h"
#include "platform/store/Utf8Cut.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace pinwell::manage {

namespace {

constexpr int HistoryLength = 15;

bool isBlank(const QString& text)
{
    return store::rightTrimmed(text).isEmpty();
}

// Sorted as the drop lists show them.
QStringList sorted(QStringList list)
{
    std::stable_sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
        const int blind = QString::compare(a, b, Qt::CaseInsensitive);
        return blind != 0 ? blind < 0 : QString::compare(a, b) < 0;
    });
    return list;
}

// Writes `first` as number 1 and `others` from number 2 on, as far as 15, in
// one change of the file; numbers after the last one written are removed, so
// that nothing from an earlier, longer history comes back with them.
void writeHistory(platform::SettingsStore& settings, const QString& first,
                  const QStringList& others)
{
    const int width = settings::row(Setting::FindNote1).width;
    std::vector<std::pair<QString, QString>> values;
    values.emplace_back(settings::name(settings::findNote(1)),
                        store::cutToCharacters(first, width));
    for (const QString& entry : others) {
        if (int(values.size()) == HistoryLength)
            break;
        values.emplace_back(settings::name(settings::findNote(int(values.size()) + 1)),
                            store::cutToCharacters(entry, width));
    }
    const int written = int(values.size());
    settings.writeValues(settings::section(Setting::FindNote1), values);
    for (int n = written + 1; n <= HistoryLength; ++n)
        settings::remove(settings, settings::findNote(n));
}

} // namespace

QStringList readFindHistory(platform::SettingsStore& settings)
{
    QStringList history;
    for (int n = 1; n <= HistoryLength; ++n) {
        const QString value = settings::readText(settings, settings::findNote(n));
        if (!isBlank(value))
            history << value;
    }
    return history;
}

void storeManageHistory(platform::SettingsStore& settings, const QString& text,
                        QStringList& history)
{
    if (!isBlank(text) && !history.contains(text))
        history << text;
    history = sorted(history);
    QStringList others;
    for (const QString& entry : std::as_const(history))
        if (entry != text && !isBlank(entry))
            others << entry;
    writeHistory(settings, text, others);
}

void storeFindHistory(platform::SettingsStore& settings, const QString& text,
                      const QStringList& history)
{
    if (isBlank(text)) {
        // A blank search is remembered as the last one, and the rest stays.
        settings::writeText(settings, settings::findNote(1), text);
        return;
    }
    QStringList others;
    for (const QString& entry : sorted(history))
        if (entry != text && !isBlank(entry))
            others << entry;
    writeHistory(settings, text, others);
}

void clearFindHistory(platform::SettingsStore& settings)
{
    for (int n = 1; n <= HistoryLength; ++n)
        settings::remove(settings, settings::findNote(n));
    // Earlier versions wrote the history without a limit. Numbers after 15
    // are never read back, but they still hold searched texts, and clearing
    // the list means those are gone too. They were written one after
    // another, so the first one missing ends them.
    QString stem = settings::name(Setting::FindNote1);
    while (!stem.isEmpty() && stem.back().isDigit())
        stem.chop(1);
    const QString subkey = settings::section(Setting::FindNote1);
    for (int n = HistoryLength + 1; n < 10000; ++n) {
        const QString strayName = stem + QString::number(n);
        if (settings.read(subkey, strayName).isEmpty())
            break;
        settings.remove(subkey, strayName);
    }
}

} // namespace pinwell::manage
