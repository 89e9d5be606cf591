/*
 * Turns the hot-key settings into global key registrations for the control window.
 * availableHotKeyCommands picks the command numbers that can be offered, given which services
 * exist. registerHotKeys takes that set, clears and refills the key texts kept in ProgramState,
 * and then registers the keys in a fixed order. It returns how many keys were registered.
 */
#include "control/HotKeyRegistration.h"

#include "control/ControlServices.h"
#include "control/HotKeySetting.h"
#include "core/ProgramState.h"
#include "platform/Dialogs.h"
#include "platform/GlobalHotKeys.h"
#include "platform/settings/SettingsStore.h"

#include <array>

namespace pinwell::control {

namespace {
// The order the keys are registered in (hot-key numbers).
constexpr std::array<int, 7> RegistrationOrder{1, 2, 3, ClipboardHotKeyNumber, 4, 6, 5};

// Bits other than Alt, Ctrl and Shift are dropped, so a setting with none of them maps to 0.
int platformModifiers(int modifiers)
{
    int out = 0;
    if (modifiers & HotKeySetting::Alt)
        out |= platform::GlobalHotKeys::Alt;
    if (modifiers & HotKeySetting::Ctrl)
        out |= platform::GlobalHotKeys::Control;
    if (modifiers & HotKeySetting::Shift)
        out |= platform::GlobalHotKeys::Shift;
    return out;
}
} // namespace

std::set<int> availableHotKeyCommands(const ControlServices& services)
{
    // These four commands are always offered; the others are offered only when the service behind
    // them is set.
    std::set<int> numbers{1, 2, 5, 6}; // new, open, hide and show notes
    if (services.manageNotes)
        numbers.insert(3);
    if (services.findNotes)
        numbers.insert(4);
    if (services.clipboardLog)
        numbers.insert(ClipboardHotKeyNumber);
    return numbers;
}

int registerHotKeys(platform::SettingsStore& settings, platform::GlobalHotKeys& keys,
                    ProgramState& state, platform::Dialogs& dialogs, const std::set<int>& commands)
{
    // Clearing first means every text stays empty when the function returns early, with NOHotKey
    // set or without X11.
    for (QString& text : state.HotKeyTexts)
        text.clear();
    if (pinwell::settings::readFlag(settings, Setting::NOHotKey))
        return 0;

    // The array is filled by textIndex, so each definition's textIndex must lie in 0..5.
    std::array<HotKeySetting, 6> read; // by text index
    for (const HotKeyDefinition& k : configurableHotKeys()) {
        read[size_t(k.textIndex)] = HotKeySetting::parse(
            pinwell::settings::readText(settings, k.setting), QLatin1Char(k.defaultKey));
    }

    // Without X11 the texts stay empty even though the settings were read.
    if (!keys.available()) {
        // Not one message per key: none of them can work in this session.
        dialogs.generalError(
            QStringLiteral("This desktop session does not run on X11, so Pinwell's hot keys "
                           "cannot be used. Every command is still in the tray icon's menu."),
            QStringLiteral("Global hot keys need an X11 session"), QStringLiteral("Hotkey Error"));
        return 0;
    }
    // Only offered commands get a text; a key set for an absent command shows none.
    for (const HotKeyDefinition& k : configurableHotKeys())
        if (commands.count(k.number))
            state.HotKeyTexts[size_t(k.textIndex)] = read[size_t(k.textIndex)].text;

    int registered = 0;
    for (int number : RegistrationOrder) {
        if (!commands.count(number))
            continue;
        // The clipboard key is always Ctrl+Alt with ClipboardHotKey and is not read from the
        // settings.
        if (number == ClipboardHotKeyNumber) {
            // Not reported: the clipboard log still has its menu item.
            if (keys.add(number, platform::GlobalHotKeys::Control | platform::GlobalHotKeys::Alt,
                         QLatin1Char(ClipboardHotKey)) ==
                platform::GlobalHotKeys::Result::Registered)
                ++registered;
            continue;
        }
        // Every number in RegistrationOrder except the clipboard key must have a definition,
        // because the result is dereferenced unchecked.
        const HotKeyDefinition& k = *hotKeyByNumber(number);
        const HotKeySetting& s = read[size_t(k.textIndex)];
        // A setting that cannot be registered is passed over without any message.
        if (!s.registrable())
            continue;
        if (keys.add(number, platformModifiers(s.modifiers), s.key) ==
            platform::GlobalHotKeys::Result::Registered) {
            ++registered;
            continue;
        }
        // Each key that fails gets its own message, naming its text and command.
        dialogs.generalError(
            QStringLiteral("Check to see if another instance of Pinwell is running."),
            QStringLiteral("Unable to register ") + s.text + QLatin1String(k.messagePart),
            QStringLiteral("Hotkey Error"));
    }
    // The count includes the clipboard key when it was registered.
    return registered;
}

} // namespace pinwell::control
