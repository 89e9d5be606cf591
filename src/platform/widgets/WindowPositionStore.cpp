/*
 * Saves a window's geometry and maximised state into the settings and puts them back on a later
 * open, and runs dialogs so that both happen around their exec(). fetch clamps the saved rectangle
 * onto the screens present now, and update stores the normal geometry rather than a maximised or
 * minimised one.
 */
#include "platform/widgets/WindowPositionStore.h"

#include "platform/settings/SettingsStore.h"
#include "platform/settings/WindowPlacement.h"

#include <QDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace pinwell::platform {

WindowPositionStore::WindowPositionStore() : store_(SettingsStore::user()) {}

WindowPositionStore::WindowPositionStore(SettingsStore& store) : store_(store) {}

bool WindowPositionStore::fetch(const QString& windowName, QWidget* window) const
{
    if (!window)
        return false;
    const std::optional<WindowPlacement> saved = WindowPlacement::load(store_, windowName);
    if (!saved)
        return false;

    // Available geometry leaves out panels and docks, so a restored window is not placed under
    // them.
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    const QRect rect = WindowPlacement::keepOnScreens(
        QRect(saved->xPos, saved->yPos, saved->width, saved->height), screens);

    window->setGeometry(rect);
    // Minimised and maximised are both cleared while the other state bits are kept, and only
    // maximised is set back.
    Qt::WindowStates state = window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (saved->maximize)
        state |= Qt::WindowMaximized;
    window->setWindowState(state);
    return true;
}

bool WindowPositionStore::update(const QString& windowName, const QWidget* window)
{
    if (!window)
        return false;
    WindowPlacement p;
    p.maximize = window->isMaximized();
    p.minimize = window->isMinimized();
    QRect rect = window->geometry();
    // normalGeometry is the size the window restores to; when it is invalid, the current geometry
    // is stored instead.
    if (p.maximize || p.minimize || window->isFullScreen()) {
        const QRect normal = window->normalGeometry();
        if (normal.isValid())
            rect = normal;
    }
    p.xPos = rect.x();
    p.yPos = rect.y();
    p.width = rect.width();
    p.height = rect.height();
    return p.save(store_, windowName);
}

std::optional<int> runInItsPlace(QDialog* dialog)
{
    // The QPointer turns null if the dialog is deleted during exec(), e.g. together with its
    // parent; then nothing is saved and nothing is deleted here.
    QPointer<QDialog> window = dialog;
    const QString name = dialog->objectName();
    window->setWindowModality(window->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    WindowPositionStore positions;
    positions.fetch(name, window);
    const int result = window->exec();
    if (!window)
        return std::nullopt;
    positions.update(name, window);
    delete window;
    return result;
}

} // namespace pinwell::platform
