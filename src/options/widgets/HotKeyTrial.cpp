#include "options/widgets/HotKeyTrial.h"

#include "platform/GlobalHotKeys.h"

namespace pinwell::options {

bool hotKeyHeldElsewhere(int modifiers, QChar key)
{
    auto keys = platform::createGlobalHotKeys();
    if (!keys || !keys->available())
        return false;
    constexpr int TrialNumber = 900;
    const auto result = keys->add(TrialNumber, modifiers, key);
    keys->remove(TrialNumber);
    return result == platform::GlobalHotKeys::Result::Taken;
}

} // namespace pinwell::options
