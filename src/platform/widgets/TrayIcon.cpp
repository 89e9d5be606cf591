#include "platform/widgets/TrayIcon.h"

#include "platform/Clock.h"
#include "platform/settings/IniFile.h"
#include "platform/widgets/Pictures.h"
#include "platform/x11/X11TrayHostWatch.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStyleHints>
#include <QSystemTrayIcon>

namespace pinwell::platform {

namespace {
constexpr int AddAttempts = 3;
constexpr int ExtendedTipLength = 128;
constexpr int ShortTipLength = 64;
// The error number logged for a picture the program does not have: "no such
// file", which is what a missing icon resource comes down to.
constexpr int NoSuchPicture = 2;

QString noTrayError()
{
    return QStringLiteral("NotifyIcon(Add) failed, API error 0: the desktop has no system tray");
}
} // namespace

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) {}

TrayIcon::~TrayIcon()
{
    RemoveTrayIcon();
}

bool TrayIcon::AddTrayIcon(quint32 identifier, bool extended, const QString& pictureName,
                           const QString& tip)
{
    m_identifier = identifier != 0 ? identifier : quint32(Clock::clockTime());
    m_extended = extended;
    m_pictureName = pictureResourceName(pictureName);
    const QIcon icon = loadPicture(m_pictureName, pictureName);
    if (!icon.isNull())
        m_current = icon;
    m_tip = tip.left(extended ? ExtendedTipLength : ShortTipLength);

    bool available = false;
    for (int attempt = 0; attempt < AddAttempts && !available; ++attempt)
        available = QSystemTrayIcon::isSystemTrayAvailable();
    // On X11 a tray host may start later, and the icon then goes onto it; a
    // session of another kind without a tray will not get one.
    const bool trayMayCome = QGuiApplication::platformName() == QLatin1String("xcb");
    if (!available && !trayMayCome) {
        m_lastError = noTrayError();
        return false;
    }
    if (!m_icon) {
        m_icon = std::make_unique<QSystemTrayIcon>();
        // Left clicks go through the sorter: a StatusNotifierItem tray never
        // reports a double click itself.
        m_clicks = std::make_unique<TrayClicks>(
            QGuiApplication::styleHints()->mouseDoubleClickInterval(),
            [this](TrayClicks::Action action) {
                Q_EMIT mouseAction(action == TrayClicks::Action::DoubleClick ? LeftDouble : LeftUp);
            });
        connect(m_icon.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    switch (reason) {
                    case QSystemTrayIcon::Trigger:
                        m_clicks->activated();
                        break;
                    case QSystemTrayIcon::DoubleClick:
                        m_clicks->doubleClicked();
                        break;
                    case QSystemTrayIcon::Context:
                        Q_EMIT mouseAction(RightUp);
                        break;
                    default:
                        break;
                    }
                });
    }
    if (!m_watch)
        m_watch = std::make_unique<X11TrayHostWatch>([this] { Q_EMIT trayHostStarted(); });

    // Wanted whether or not a tray is there: Qt puts it on the tray that
    // starts later.
    m_icon->setIcon(m_current);
    m_icon->setToolTip(m_tip);
    m_icon->show();
    m_added = available;
    if (!available)
        m_lastError = noTrayError();
    return available;
}

int TrayIcon::SetTrayPicture(const QString& pictureName)
{
    const QString resourceName = pictureResourceName(pictureName);
    if (resourceName == m_pictureName)
        return 1;
    m_pictureName = resourceName;
    const QIcon icon = loadPicture(resourceName, pictureName);
    if (icon.isNull())
        return 0;
    m_current = icon;
    if (m_icon)
        m_icon->setIcon(m_current);
    return 0;
}

void TrayIcon::SetTrayTip(const QString& tip)
{
    const QString cut = tip.left(m_extended ? ExtendedTipLength : ShortTipLength);
    if (cut == m_tip)
        return;
    m_tip = cut;
    if (m_icon)
        m_icon->setToolTip(m_tip);
}

void TrayIcon::RemoveTrayIcon()
{
    m_watch.reset();
    if (m_icon) {
        m_icon->hide();
        m_icon.reset();
    }
    m_clicks.reset();
    m_added = false;
}

void TrayIcon::readd()
{
    if (!m_icon)
        return;
    m_icon->setIcon(m_current);
    m_icon->setToolTip(m_tip);
    m_icon->show();
    m_added = QSystemTrayIcon::isSystemTrayAvailable();
}

QIcon TrayIcon::loadPicture(const QString& resourceName, const QString& fileLikeName)
{
    if (m_useLoadIcon)
        return picture(QStringLiteral("jotbox.ico"));
    // picture() keeps every picture it loaded, so each is loaded once.
    QIcon icon = picture(resourceName);
    if (!icon.isNull())
        return icon;
    const QDir logDirectory = m_logDirectory.isEmpty() ? QDir::current() : QDir(m_logDirectory);
    const QString logFile = logDirectory.filePath(logFileName());
    IniFile::writeEntry(QStringLiteral("Tray"), QStringLiteral("Error"),
                        QString::number(NoSuchPicture), logFile);
    // Not one of the program's pictures: perhaps a file of that name.
    const QString file = fileLikeName.trimmed();
    if (!file.isEmpty() && QFileInfo(file).isFile()) {
        icon = QIcon(QFileInfo(file).absoluteFilePath());
        if (!icon.availableSizes().isEmpty())
            return icon;
    }
    m_lastError = QStringLiteral("LoadImage failed, API error %1").arg(NoSuchPicture);
    return {};
}

} // namespace pinwell::platform
