#include "platform/widgets/Pictures.h"
#include "support/QtPrint.h"

#include <QImage>
#include <QMap>
#include <QPixmap>
#include <gtest/gtest.h>

using pinwell::platform::picture;
using pinwell::platform::pictureResourceName;

namespace {

// Every picture name the windows, the tray and the menus ask for.
const char* const kNames[] = {
    "076.ICO",        "152b.ico",       "Copy.ico",      "Cut.ico",        "Day1.ico",
    "Day7.ico",       "Paste.ico",      "RtfBullet.ico", "arrowd.ico",     "arrowu.ico",
    "avail3.ico",     "bighand.ico",    "cancel.ico",    "change.ico",     "ctdel.ico",
    "ctfind.ico",     "datestamp.ico",  "day31.ico",     "denial.ico",     "dwdn.ico",
    "dwup.ico",       "emptytrash.ico", "helps.ico",     "hidenote.ico",   "home.ico",
    "jhtmlfontc.ico", "jotbox.ico",     "jotbox2.ico",   "jotbox4.ico",    "jotboxB.ico",
    "jotboxC.ico",    "jotboxD.ico",    "jotboxG.ico",   "jotboxO.ico",    "jotboxP.ico",
    "jotboxPu.ico",   "jotboxR.ico",    "jotboxb.ico",   "jotboxg.ico",    "jotboxo.ico",
    "jotboxp.ico",    "jotboxpu.ico",   "jotboxr.ico",   "lock.ico",       "notes2.ico",
    "notes3.ico",     "nteact.ico",     "nteclose.ico",  "ntefind.ico",    "ntefont.ico",
    "ntemng.ico",     "nteopen.ico",    "ntesetup.ico",  "ntetile.ico",    "paste.ico",
    "refresh.ico",    "sliver.ico",     "speaker.ico",   "unhidenote.ico", "v12keyl.ico",
    "void.ico",       "~history.ico",   "~jotbox.ico",   "jotbox_ico",
};

// Opaque pixels of an image: a picture that is blank or nearly so at a size
// is as useless as a missing one.
int opaquePixels(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) > 128)
                ++count;
    return count;
}

TEST(PictureResourcesTest, NamesBecomeResourceNames)
{
    struct Case
    {
        const char* name;
        const char* resource;
    };
    const Case cases[] = {
        {"notes2.ico", "NOTES2_ICO"},
        {"jotbox_ico", "JOTBOX_ICO"}, // already a resource name
        {"jotboxPu.ico", "JOTBOXPU_ICO"},
        {"076.ICO", "076_ICO"},
        {"~history.ico", "HISTORY_ICO"},
        {"jotbox.ico   ", "JOTBOX_ICO"},  // trailing blanks of a fixed-length text
        {"  jotbox.ico", "  JOTBOX_ICO"}, // leading blanks are part of the name
        {"my.notes.ico", "MY.NOTES_ICO"}, // only the dot before the extension
        {"readme.md", "README.MD"},       // no dot in fourth place from the end
        {"ico", "ICO"},
        {".ico", "_ICO"},
        {"~", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pictureResourceName(QString::fromUtf8(c.name)), QString::fromUtf8(c.resource))
            << c.name;
}

TEST(PictureResourcesTest, EveryNamedPictureExistsAtSixteenAndThirtyTwoPixels)
{
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        const QIcon icon = picture(QString::fromUtf8(name));
        ASSERT_FALSE(icon.isNull());
        const QList<QSize> sizes = icon.availableSizes();
        for (int size : {16, 32}) {
            EXPECT_TRUE(sizes.contains(QSize(size, size))) << size << " px";
            const QPixmap pixmap = icon.pixmap(QSize(size, size));
            ASSERT_EQ(pixmap.size(), QSize(size, size));
            // At least a sixth of the square is drawn.
            EXPECT_GE(opaquePixels(pixmap.toImage()), size * size / 6) << size << " px";
        }
    }
}

// A wrong alias in the resource file would show one picture under two names;
// every distinct resource name has a picture of its own, even at 16 px.
TEST(PictureResourcesTest, DistinctNamesShowDistinctPictures)
{
    QMap<QString, QImage> byResource;
    for (const char* name : kNames) {
        const QString resource = pictureResourceName(QString::fromUtf8(name));
        if (!byResource.contains(resource))
            byResource.insert(resource, picture(QString::fromUtf8(name)).pixmap(16).toImage());
    }
    const QStringList resources = byResource.keys();
    for (qsizetype i = 0; i < resources.size(); ++i)
        for (qsizetype j = i + 1; j < resources.size(); ++j)
            EXPECT_NE(byResource[resources[i]], byResource[resources[j]])
                << resources[i] << " and " << resources[j] << " look the same";
}

TEST(PictureResourcesTest, SpellingsOfOneNameGiveTheSameCachedPicture)
{
    const std::vector<std::vector<const char*>> groups = {
        {"jotbox.ico", "~jotbox.ico", "jotbox_ico", "JOTBOX.ICO", "jotbox.ico  "},
        {"jotboxPu.ico", "jotboxpu.ico", "JOTBOXPU.ico"},
        {"Paste.ico", "paste.ico"},
        {"076.ICO", "076.ico"},
        {"~history.ico", "history.ico"},
    };
    for (const auto& group : groups) {
        const QIcon first = picture(QString::fromUtf8(group.front()));
        ASSERT_FALSE(first.isNull()) << group.front();
        for (const char* name : group)
            EXPECT_EQ(picture(QString::fromUtf8(name)).cacheKey(), first.cacheKey()) << name;
    }
    EXPECT_NE(picture(QStringLiteral("jotboxB.ico")).cacheKey(),
              picture(QStringLiteral("jotbox.ico")).cacheKey());
}

TEST(PictureResourcesTest, UnknownNamesGiveANullPicture)
{
    for (const char* name : {"nosuch.ico", "", "   ", "~", "jotbox", "jotbox.png", "jotbox.ico.ico",
                             "../jotbox.ico", "/pictures/16/JOTBOX_ICO"}) {
        EXPECT_TRUE(picture(QString::fromUtf8(name)).isNull()) << '"' << name << '"';
        // Asking again changes nothing: failures are not cached as pictures.
        EXPECT_TRUE(picture(QString::fromUtf8(name)).isNull()) << '"' << name << '"';
    }
}

} // namespace
