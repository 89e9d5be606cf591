/*
 * Lets F1 open the help page of whichever window has the focus. An application-wide event filter
 * catches the key and passes the focused widget to helpWindowName. helpWindowName climbs from that
 * widget's window through the windows it belongs to, and returns the first class name or object
 * name that help::pageForWindow knows. openHelp resolves that name to a file under ProgramState's
 * HelpFilePath and opens it through DesktopServices, reporting failures through Dialogs.
 * installHelpKey needs a QCoreApplication to exist first.
 */
#include "core/widgets/HelpOpener.h"

#include "core/HelpPages.h"
#include "core/ProgramState.h"
#include "platform/Dialogs.h"
#include "platform/widgets/DesktopServices.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace pinwell {

namespace {

// Drops any namespace prefix, e.g. "pinwell::mail::GetEmailAddressWindow" gives
// "GetEmailAddressWindow"; a name without "::" comes back whole.
QString unqualified(const char* className)
{
    const QString name = QString::fromLatin1(className);
    const qsizetype colons = name.lastIndexOf(QLatin1String("::"));
    return colons < 0 ? name : name.mid(colons + 2);
}

// Takes F1 before any widget sees it, for whichever window has the focus
// (a note, a dialog, an open menu).
class HelpKeyFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Receivers that are not widgets are let through, because the cast below needs a widget.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only a plain F1 is taken; Shift+F1 or Ctrl+F1 reach the widget as usual.
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
            return false;
        openHelp(helpWindowName(static_cast<QWidget*>(watched)));
        // The key is consumed whatever openHelp returns, so no widget also reacts to F1.
        return true;
    }
};

QPointer<HelpKeyFilter>& installedFilter()
{
    // A QPointer turns null once the filter is destroyed with its application, so a later
    // application can install a new one.
    static QPointer<HelpKeyFilter> filter;
    return filter;
}

} // namespace

QString helpWindowName(const QWidget* widget)
{
    // Each step goes to the top-level window, then to that window's parent's window; for example,
    // a dialog over a note checks the dialog first and then the note.
    for (const QWidget* w = widget ? widget->window() : nullptr; w;
         w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        const QString className = unqualified(w->metaObject()->className());
        if (!help::pageForWindow(className).isEmpty())
            return className;
        if (!help::pageForWindow(w->objectName()).isEmpty())
            return w->objectName();
    }
    return {};
}

bool openHelp(const QString& windowName)
{
    const help::HelpTarget target =
        help::resolveHelpFile(ProgramState::instance().HelpFilePath, windowName);
    // An empty file means resolution failed; target.error becomes the error window's second line.
    if (target.file.isEmpty()) {
        platform::Dialogs::instance().generalError(QStringLiteral("Help could not be opened."),
                                                   target.error, QStringLiteral("Help"));
        return false;
    }
    if (!platform::DesktopServices::instance().openUrl(QUrl::fromLocalFile(target.file))) {
        platform::Dialogs::instance().generalError(
            QStringLiteral("No program could be found to show the help page."), target.file,
            QStringLiteral("Help"));
        return false;
    }
    return true;
}

void installHelpKey()
{
    auto* app = QCoreApplication::instance();
    // Does nothing before an application exists, or when a filter is already installed.
    if (!app || installedFilter())
        return;
    // Parented to the application, so it is deleted with it.
    installedFilter() = new HelpKeyFilter(app);
    app->installEventFilter(installedFilter());
}

} // namespace pinwell
