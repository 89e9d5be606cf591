/*
 * Keeps a window's placement as six integer values under "WindowSettings/<name>": save writes all
 * six in one writeValues change, and load reads them back with readInt. keepOnScreens then returns
 * the saved rectangle unchanged when enough of it shows on some screen, and otherwise moves and
 * shrinks it onto the screen nearest its centre.
 */
#include "platform/settings/WindowPlacement.h"

#include "platform/settings/SettingsStore.h"

#include <algorithm>
#include <limits>

namespace pinwell::platform {

namespace {
const QString kMaximize = QStringLiteral("Maximize");
const QString kMinimize = QStringLiteral("Minimize");
const QString kXPos = QStringLiteral("XPos");
const QString kYPos = QStringLiteral("YPos");
const QString kWidth = QStringLiteral("Width");
const QString kHeight = QStringLiteral("Height");
} // namespace

QString WindowPlacement::subkeyFor(const QString& windowName)
{
    return QStringLiteral("WindowSettings/") + windowName;
}

std::optional<WindowPlacement> WindowPlacement::load(const SettingsStore& store,
                                                     const QString& windowName)
{
    const QString subkey = subkeyFor(windowName);
    WindowPlacement p;
    p.width = store.readInt(subkey, kWidth);
    p.height = store.readInt(subkey, kHeight);
    // readInt gives 0 for a missing or non-numeric value, so a missing width or height rejects the
    // whole placement before the other values are read.
    if (p.width <= 0 || p.height <= 0)
        return std::nullopt;
    // Any non-zero number counts as true, not only 1.
    p.maximize = store.readInt(subkey, kMaximize) != 0;
    p.minimize = store.readInt(subkey, kMinimize) != 0;
    p.xPos = store.readInt(subkey, kXPos);
    p.yPos = store.readInt(subkey, kYPos);
    return p;
}

bool WindowPlacement::save(SettingsStore& store, const QString& windowName) const
{
    // The result is whether the settings changed; saving an unchanged placement returns false.
    return store.writeValues(subkeyFor(windowName), {{kMaximize, QString::number(maximize ? 1 : 0)},
                                                     {kMinimize, QString::number(minimize ? 1 : 0)},
                                                     {kXPos, QString::number(xPos)},
                                                     {kYPos, QString::number(yPos)},
                                                     {kWidth, QString::number(width)},
                                                     {kHeight, QString::number(height)}});
}

QRect WindowPlacement::keepOnScreens(const QRect& saved, const QList<QRect>& screens)
{
    if (screens.isEmpty() || saved.isEmpty())
        return saved;
    // For example, a rectangle 30 pixels wide needs all 30 pixels showing across, while one 800
    // pixels wide needs 50.
    const int needW = std::min(minVisible, saved.width());
    const int needH = std::min(minVisible, saved.height());
    for (const QRect& screen : screens) {
        // One screen showing enough of the rectangle is sufficient; the visible parts on different
        // screens are not added together.
        const QRect shown = saved.intersected(screen);
        if (shown.width() >= needW && shown.height() >= needH)
            return saved;
    }

    // Off every screen (a monitor was unplugged, the resolution shrank): put
    // it on the screen nearest to where it was, as close to there as fits.
    const QPoint centre = saved.center();
    const QRect* nearest = nullptr;
    long long best = std::numeric_limits<long long>::max();
    for (const QRect& screen : screens) {
        if (screen.isEmpty())
            continue;
        // dx and dy are the distances from the centre to the nearest point of the screen, and both
        // are 0 when the centre lies inside it. For a screen at (0,0) of size 1920x1080 and a
        // centre at (2500,300), dx = 1919 - 2500 = -581 and dy = 0.
        const long long dx = std::clamp(centre.x(), screen.left(), screen.right()) - centre.x();
        const long long dy = std::clamp(centre.y(), screen.top(), screen.bottom()) - centre.y();
        const long long distance = dx * dx + dy * dy;
        // The comparison is strict, so among equally near screens the first one listed wins.
        if (distance < best) {
            best = distance;
            nearest = &screen;
        }
    }
    // This is reached only when every screen is empty.
    if (!nearest)
        return saved;
    const int w = std::min(saved.width(), nearest->width());
    const int h = std::min(saved.height(), nearest->height());
    // Because w is at most the screen width, the upper bound is never below the left edge. For
    // example, x = 2500 with w = 800 on a screen at left 0 and 1920 wide clamps to 1120.
    const int x = std::clamp(saved.x(), nearest->left(), nearest->left() + nearest->width() - w);
    const int y = std::clamp(saved.y(), nearest->top(), nearest->top() + nearest->height() - h);
    return QRect(x, y, w, h);
}

} // namespace pinwell::platform
