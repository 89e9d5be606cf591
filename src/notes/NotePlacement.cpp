/*
 * Decides where a note window opens and how it looks: the screen placement of a stored rectangle,
 * the cascade offset, the background colour and the title. placeOnScreens gives the note to the
 * screen showing the largest adequate part of it and applies the edge rules there, or else pulls
 * it onto the nearest screen. The other functions are small pure conversions.
 */
#include "notes/NotePlacement.h"

#include "core/FormatPictures.h"
#include "core/Tables.h"

#include <algorithm>

namespace pinwell::notes {

namespace {
const int BuiltInColors[7] = {1343487, 16446445, 12640912, 10790143, 16764108, 1404400, 14996724};
}

namespace {

// Pixels that must show in each direction for a screen to count as holding the note.
constexpr int MinVisible = 32;

bool onAnyScreen(const QPoint& p, const QList<QRect>& screens)
{
    return std::any_of(screens.cbegin(), screens.cend(),
                       [&p](const QRect& s) { return s.contains(p); });
}

// Distance between two rectangles that do not overlap, squared.
long long gapSquared(const QRect& a, const QRect& b)
{
    // Qt's right() and bottom() are the last pixel inside; a right of 99 and a left of 150 give dx
    // 51.
    const long long dx = std::max({0, b.left() - a.right(), a.left() - b.right()});
    const long long dy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
    return dx * dx + dy * dy;
}

// The edge rules of a note on screen s of the desktop.
QRect applyEdgeRules(QRect r, const QRect& s, const QList<QRect>& screens, QSize current,
                     int adjustDown)
{
    // The one-pixel probe beyond the edge tells whether another screen continues the desktop
    // there; only at the desktop's own edge is the note pushed in.
    if (r.x() < s.left() + 1 && !onAnyScreen(QPoint(r.x() - 1, r.y()), screens))
        r.moveLeft(s.left() + adjustDown + 1);
    if (r.y() < s.top() + 1 && !onAnyScreen(QPoint(r.x(), r.y() - 1), screens))
        r.moveTop(s.top() + 1);
    // Example: a 1920-wide screen and a current width of 300 give 1620; a current width at least
    // the screen's falls back to the screen's width.
    if (r.width() > s.width()) {
        const int w = s.width() - current.width();
        r.setWidth(w > 0 ? w : s.width());
    }
    if (r.height() > s.height()) {
        const int h = s.height() - current.height();
        r.setHeight(h > 0 ? h : s.height());
    }
    return r;
}

} // namespace

std::optional<QRect> placeOnScreens(QRect r, const QList<QRect>& screens, QSize current,
                                    int adjustDown)
{
    QList<QRect> usable;
    for (const QRect& s : screens)
        if (!s.isEmpty())
            usable << s;
    if (usable.isEmpty())
        return std::nullopt;
    if (r.width() < 1)
        r.setWidth(current.width() > 0 ? current.width() : 1);
    if (r.height() < 1)
        r.setHeight(current.height() > 0 ? current.height() : 1);

    // A sliver on a screen is no place to find a note by: it needs a piece
    // the size of a title bar's grip, or the whole note when it is smaller.
    const int needW = std::min(r.width(), MinVisible);
    const int needH = std::min(r.height(), MinVisible);
    const QRect* home = nullptr;
    long long most = 0;
    for (const QRect& s : usable) {
        const QRect shown = r.intersected(s);
        if (shown.width() < needW || shown.height() < needH)
            continue;
        const long long area = (long long)shown.width() * shown.height();
        // Strictly larger wins, so on equal areas the earlier screen keeps the note.
        if (area > most) {
            most = area;
            home = &s;
        }
    }
    if (home != nullptr)
        return applyEdgeRules(r, *home, usable, current, adjustDown);

    // No screen shows enough of the note: the one at the smallest gap takes it, ties going to the
    // earliest.
    const QRect* nearest = &usable.first();
    long long best = gapSquared(r, *nearest);
    for (const QRect& s : usable) {
        const long long gap = gapSquared(r, s);
        if (gap < best) {
            best = gap;
            nearest = &s;
        }
    }
    const QRect& s = *nearest;
    r.setWidth(std::min(r.width(), s.width()));
    r.setHeight(std::min(r.height(), s.height()));
    r.moveLeft(std::clamp(r.x(), s.left(), s.left() + s.width() - r.width()));
    r.moveTop(std::clamp(r.y(), s.top(), s.top() + s.height() - r.height()));
    // The edge rules still hold, as long as the note stays wholly visible.
    const QRect edged = applyEdgeRules(r, s, usable, current, adjustDown);
    // The edge rules can push the note past the screen's far side, so their result is kept only
    // when wholly inside.
    if (s.contains(edged))
        r = edged;
    return r;
}

QPoint cascadePosition(int cascadeIndex, int adjustDown)
{
    // Example: index 3 with adjustDown 10 gives (36, 36); index 0 gives (10, 0).
    const int n = cascadeIndex * 12;
    return {std::max(n, adjustDown), n};
}

int noteColor(int useColor, const std::array<int, 7>& customColors)
{
    // Out-of-range numbers, 0 included, use colour 1; a custom value of 0 or less means unset.
    const int n = useColor >= 1 && useColor <= 7 ? useColor : 1;
    const int custom = customColors[size_t(n - 1)];
    return custom > 0 ? custom : BuiltInColors[n - 1];
}

int flashColor()
{
    return 8421631;
}

QString windowTitle(const Sticky& note)
{
    QString title = note.TITLEBAR;
    // Only trailing blanks go; the time joins the alarm part only when WARNTIME is set too.
    while (title.endsWith(QLatin1Char(' ')))
        title.chop(1);
    if (note.WARNDATE == 0)
        return title;
    title += QStringLiteral(" [Alarm ") + pictures::format(QStringLiteral("d01"), note.WARNDATE);
    if (note.WARNTIME != 0)
        title += QLatin1Char(' ') + pictures::format(QStringLiteral("t07"), note.WARNTIME);
    return title + QLatin1Char(']');
}

} // namespace pinwell::notes
