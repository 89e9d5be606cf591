#pragma once

#include <QString>
#include <optional>

class QDialog;
class QWidget;

namespace pinwell::platform {

class SettingsStore;

// Remembers where a window was between runs, under "WindowSettings/<name>"
// of the settings (see WindowPlacement). A window calls fetch when it opens,
// before it is shown, and update when it closes. Every update goes to disk at
// once, so nothing needs writing back when the program ends.
class WindowPositionStore
{
public:
    // Uses the current user's settings unless given a store.
    WindowPositionStore();
    explicit WindowPositionStore(SettingsStore& store);

    // Gives the window its saved position and size and, when it was closed
    // maximised, the maximised state. A place that is off every screen now is
    // moved onto the nearest one. A window saved minimised opens in its normal
    // state: a minimised dialog cannot be seen and, when modal, would block
    // the program. Returns false, leaving the window alone, when nothing was
    // saved for it.
    bool fetch(const QString& windowName, QWidget* window) const;

    // Saves the window's state and its normal geometry (the one it returns to
    // from maximised or minimised).
    bool update(const QString& windowName, const QWidget* window);

private:
    SettingsStore& store_;
};

// Runs a dialog modal to its parent (to the whole program without one) where
// it was last closed, under its object name; keeps where it closes and
// deletes it. The dialog's result, or nullopt when its parent went while it
// was open and took it along.
std::optional<int> runInItsPlace(QDialog* dialog);

} // namespace pinwell::platform
