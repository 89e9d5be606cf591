#include "options/widgets/HotKeyTrial.h"

#include "core/ProgramState.h"
#include "platform/GlobalHotKeys.h"

#include <QStringList>

namespace pinwell::options {

namespace {
// A combination as the control window shows it in HotKeyTexts ("Ctrl+Alt+N").
QString combinationText(int modifiers, QChar key)
{
    QStringList parts;
    if (modifiers & platform::GlobalHotKeys::Control)
        parts << QStringLiteral("Ctrl");
    if (modifiers & platform::GlobalHotKeys::Alt)
        parts << QStringLiteral("Alt");
    if (modifiers & platform::GlobalHotKeys::Shift)
        parts << QStringLiteral("Shift");
    return parts.join(QLatin1Char('+')) + QLatin1Char('+') + key;
}

// The keys the control window registered at the start: the six commands'
// (HotKeyTexts) and the clipboard log's Ctrl+Alt+P.
bool registeredByThisProgram(int modifiers, QChar key)
{
    const QString text = combinationText(modifiers, key);
    if (text.compare(QStringLiteral("Ctrl+Alt+P"), Qt::CaseInsensitive) == 0)
        return true;
    for (const QString& held : ProgramState::instance().HotKeyTexts)
        if (!held.isEmpty() && held.compare(text, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
} // namespace

bool hotKeyHeldElsewhere(int modifiers, QChar key)
{
    // The trial grabs through the program's own X connection, where a grab
    // of a key the program holds succeeds and letting go of it would take
    // the key from the command that has it: such a key is not tried. It is
    // this program's (or, when it could not be had at the start, the user
    // was told then).
    if (registeredByThisProgram(modifiers, key))
        return false;
    auto keys = platform::createGlobalHotKeys();
    if (!keys || !keys->available())
        return false;
    constexpr int TrialNumber = 900;
    const auto result = keys->add(TrialNumber, modifiers, key);
    keys->remove(TrialNumber);
    return result == platform::GlobalHotKeys::Result::Taken;
}

} // namespace pinwell::options
