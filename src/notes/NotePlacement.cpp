#include "notes/NotePlacement.h"

#include "core/Pictures.h"
#include "core/Tables.h"

namespace pinwell::notes {

namespace {
const int BuiltInColors[7] = {1343487, 16446445, 12640912, 10790143, 16764108, 1404400, 14996724};
}

std::optional<QRect> storedGeometry(const QString& fileName)
{
    if (fileName.left(6).trimmed().isEmpty())
        return std::nullopt;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        const auto n = pictures::deformat(QStringLiteral("n-06"), fileName.mid(i * 6, 6));
        if (!n)
            return std::nullopt;
        v[i] = int(*n);
    }
    return QRect(v[0], v[1], v[2], v[3]);
}

QString attachmentText(const QString& fileName)
{
    QString a = fileName.mid(24, AttachmentLength);
    while (a.endsWith(QLatin1Char(' ')))
        a.chop(1);
    return a;
}

QString packFileName(const std::optional<QRect>& geometry, const QString& attachment)
{
    QString out;
    if (geometry) {
        for (int v : {geometry->x(), geometry->y(), geometry->width(), geometry->height()})
            out += pictures::format(QStringLiteral("n-06"), v);
    }
    out = out.leftJustified(24, QLatin1Char(' '), true);
    out += attachment.left(AttachmentLength).leftJustified(AttachmentLength, QLatin1Char(' '));
    out += QLatin1Char('Y');
    return out;
}

std::optional<QRect> placeStored(QRect r, QSize screen, QSize current, int adjustDown)
{
    if (r.x() < 1)
        r.moveLeft(adjustDown + 1);
    if (r.y() < 1)
        r.moveTop(1);
    if (r.width() > screen.width())
        r.setWidth(screen.width() - current.width());
    if (r.height() > screen.height())
        r.setHeight(screen.height() - current.height());
    if (r.x() <= screen.width() && r.y() <= screen.height())
        return r;
    return std::nullopt;
}

QPoint cascadePosition(int cascadeIndex, int adjustDown)
{
    const int n = cascadeIndex * 12;
    return {std::max(n, adjustDown), n};
}

int noteColor(int useColor, const std::array<int, 7>& customColors)
{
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
