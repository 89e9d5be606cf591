#pragma once

#include "platform/SessionPlatform.h"
#include "platform/TrayClicks.h"

#include <QIcon>
#include <QObject>
#include <QString>
#include <memory>

class QSystemTrayIcon;

namespace pinwell::platform {

class X11TrayHostWatch;

// The program's icon in the desktop's system tray: its picture (named like a
// file, "jotbox.ico", and looked up by resource name), its tip, the mouse
// actions on it, and a log of pictures that failed to load.
//
// Without a tray on the desktop the icon cannot be added: lastError() says
// so and everything else goes on working. The icon is still wanted then, and
// appears as soon as a tray host starts; trayHostStarted() tells the owner
// that one did, so it can add the icon again (as after a restart of the tray).
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    // Mouse actions, numbered as the tray's callback reports them. A left
    // click comes one double-click interval late: until then a second click
    // may make it a double click (see TrayClicks).
    enum MouseAction { LeftUp = 0x202, LeftDouble = 0x203, RightUp = 0x205, RightDouble = 0x206 };

    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    // "/USELOADICON": every picture is the program's main icon.
    void setUseLoadIcon(bool on) { m_useLoadIcon = on; }

    // Adds the icon with a picture and a tip; three attempts. False when the
    // desktop has no tray (lastError() is set; the icon comes when a tray does).
    bool AddTrayIcon(quint32 identifier, bool extended, const QString& pictureName,
                     const QString& tip);
    // 1 when the picture is already the current one; 0 otherwise (also when
    // it failed to load: the icon then keeps its old picture).
    int SetTrayPicture(const QString& pictureName);
    void SetTrayTip(const QString& tip);
    void RemoveTrayIcon();
    // Shows the icon again with its current picture and tip.
    void readd();

    QString lastError() const { return m_lastError; }
    // Resource name of the current picture ("JOTBOX_ICO").
    QString pictureName() const { return m_pictureName; }
    QString tip() const { return m_tip; }
    // The picture shown (or to be shown once a tray is there).
    QIcon currentIcon() const { return m_current; }
    quint32 identifier() const { return m_identifier; }
    bool isAdded() const { return m_added; }
    // The icon on the tray; null before AddTrayIcon and after RemoveTrayIcon.
    QSystemTrayIcon* systemTrayIcon() const { return m_icon.get(); }

    // The tray log's name; it is kept in the log directory.
    static QString logFileName() { return trayLogFileName(); }
    // Where the tray log goes: the data directory once the start knows it;
    // until then (and when empty) the current directory.
    void setLogDirectory(const QString& directory) { m_logDirectory = directory; }

Q_SIGNALS:
    void mouseAction(int action);
    void trayHostStarted();

private:
    QIcon loadPicture(const QString& resourceName, const QString& fileLikeName);

    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<TrayClicks> m_clicks;
    std::unique_ptr<X11TrayHostWatch> m_watch;
    QIcon m_current;
    QString m_pictureName;
    QString m_tip;
    QString m_lastError;
    QString m_logDirectory;
    quint32 m_identifier = 0;
    bool m_extended = false;
    bool m_added = false;
    bool m_useLoadIcon = false;
};

} // namespace pinwell::platform
