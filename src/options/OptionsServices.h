#pragma once

#include <QChar>
#include <QString>
#include <functional>

class QWidget;

namespace pinwell::options {

// What the options window reaches in other subsystems. src/app fills it; an
// empty entry leaves its button greyed.
struct OptionsServices
{
    // The address book, modal over the options window.
    std::function<void(QWidget* parent)> addressBook;
    // One synchronisation run (mode 3: the first with a new directory).
    std::function<void(int mode)> ftpSynchronize;
    // The clipboard settings were written: the log takes its patterns anew.
    std::function<void()> clipboardSettingsChanged;
    // Whether another program holds the key combination (modifiers as
    // platform::GlobalHotKeys has them); tried only for keys that changed.
    std::function<bool(int modifiers, QChar key)> hotKeyTaken;
    // Converts the notes file in a folder from an older layout (a backup
    // being restored, in its staging folder): 0 or the converter's exit code.
    std::function<int(const QString& directory, QString& report)> convertNotesFile;
    // Opens the help file at its first page.
    std::function<void()> help;
};

} // namespace pinwell::options
