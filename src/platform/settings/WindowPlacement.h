#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <optional>

namespace pinwell::platform {

class SettingsStore;

// Where a window was and how it was shown, as kept under
// "WindowSettings/<window name>" in the settings: "Maximize", "Minimize"
// (0/1) and "XPos", "YPos", "Width", "Height" (pixels; the normal, not
// maximised, geometry of the window's client area).
struct WindowPlacement
{
    bool maximize = false;
    bool minimize = false;
    int xPos = 0;
    int yPos = 0;
    int width = 0;
    int height = 0;

    bool operator==(const WindowPlacement&) const = default;

    // "WindowSettings/<windowName>"
    static QString subkeyFor(const QString& windowName);

    // nullopt when the window has no usable saved placement (no positive
    // width and height), so it keeps its own default geometry.
    static std::optional<WindowPlacement> load(const SettingsStore& store,
                                               const QString& windowName);
    // Writes all six values in one change of the settings file.
    bool save(SettingsStore& store, const QString& windowName) const;

    // The saved rectangle, or, when it is off every screen (less than
    // minVisible pixels of it showing in either direction on any of them),
    // the same size moved onto the nearest screen and shrunk to fit it.
    // screens are the screens' available geometries; none means no check.
    static QRect keepOnScreens(const QRect& saved, const QList<QRect>& screens);
    static constexpr int minVisible = 50;
};

} // namespace pinwell::platform
