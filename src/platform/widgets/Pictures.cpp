#include "platform/widgets/Pictures.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPixmap>
#include <mutex>

// Q_INIT_RESOURCE declares the resource's registration function where it is
// used, so it has to run outside any namespace.
static void registerPictureResources()
{
    Q_INIT_RESOURCE(pictures);
}

namespace pinwell::platform {

namespace {

// The sizes the pictures are rendered at; a resource prefix per size.
constexpr int kSizes[] = {16, 24, 32, 48};

struct PictureCache
{
    QMutex lock;
    QHash<QString, QIcon> icons; // by resource name; only pictures that loaded
};

PictureCache& cache()
{
    static PictureCache c;
    return c;
}

QIcon load(const QString& resourceName)
{
    QIcon icon;
    for (int size : kSizes) {
        const QString path = QStringLiteral(":/pictures/%1/%2").arg(size).arg(resourceName);
        if (!QFile::exists(path))
            continue;
        // The aliases carry no file extension, so name the format.
        QPixmap pixmap;
        if (pixmap.load(path, "PNG"))
            icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

void initPictures()
{
    static std::once_flag once;
    std::call_once(once, registerPictureResources);
}

QString pictureResourceName(const QString& fileLikeName)
{
    QString name = fileLikeName;
    qsizetype end = name.size();
    while (end > 0 && name.at(end - 1) == QLatin1Char(' '))
        --end;
    name.truncate(end);
    if (name.startsWith(QLatin1Char('~')))
        name.remove(0, 1);
    if (name.size() >= 4 && name.at(name.size() - 4) == QLatin1Char('.'))
        name[name.size() - 4] = QLatin1Char('_');
    return name.toUpper();
}

QIcon picture(const QString& fileLikeName)
{
    initPictures();
    const QString resourceName = pictureResourceName(fileLikeName);
    if (resourceName.isEmpty())
        return {};

    PictureCache& c = cache();
    QMutexLocker guard(&c.lock);
    const auto found = c.icons.constFind(resourceName);
    if (found != c.icons.constEnd())
        return *found;
    // Names that match no picture are not remembered: they would only fill
    // the cache with empty entries for whatever callers pass.
    QIcon icon = load(resourceName);
    if (!icon.isNull())
        c.icons.insert(resourceName, icon);
    return icon;
}

} // namespace pinwell::platform
