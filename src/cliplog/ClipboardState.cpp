#include "cliplog/ClipboardState.h"

#include "platform/store/Blanks.h"
#include "platform/store/Utf8Cut.h"

namespace pinwell::cliplog {

std::vector<ClipboardPattern> buildClipboardPatterns(const std::array<QString, 4>& filters)
{
    static constexpr qint16 Tabs[4] = {0, 4, 5, 6};
    std::vector<ClipboardPattern> out;
    for (size_t i = 0; i < filters.size(); ++i)
        for (const QString& piece : filters[i].split(QLatin1Char('|'))) {
            const QString pattern = store::rightTrimmed(
                store::cutToCharacters(store::rightTrimmed(piece), PatternLength));
            if (!pattern.trimmed().isEmpty())
                out.push_back({Tabs[i], pattern});
        }
    return out;
}

QStringList upperPatterns(const std::vector<ClipboardPattern>& patterns, int tab)
{
    QStringList out;
    for (const ClipboardPattern& p : patterns)
        if (p.tab == tab)
            out << p.pattern.toUpper();
    return out;
}

ClipboardState& ClipboardState::instance()
{
    static ClipboardState state;
    return state;
}

} // namespace pinwell::cliplog
