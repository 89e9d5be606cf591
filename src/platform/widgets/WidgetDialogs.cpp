/*
 * Shows the program's dialogs as real Qt windows, each run modally with exec() over whichever
 * window is active at the time. messageBox turns the caller's icon and button flags into
 * QMessageBox's standard ones, then turns the pressed button back, so callers never see Qt values.
 */
#include "platform/widgets/WidgetDialogs.h"

#include "core/widgets/GeneralErrorWindow.h"

#include <QApplication>
#include <QMessageBox>

namespace pinwell::platform {

void WidgetDialogs::generalError(const QString& mainText, const QString& secondLine,
                                 const QString& title)
{
    // The window is parented to the active window, which may be null, and exec() returns only once
    // it is closed.
    GeneralErrorWindow window(mainText, secondLine, title, QApplication::activeWindow());
    window.exec();
}

int WidgetDialogs::messageBox(const QString& text, const QString& caption, Icon icon, int buttons,
                              int defaultButton)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption);
    box.setText(lineBreaks(text));
    box.setTextFormat(Qt::PlainText);
    switch (icon) {
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case Icon::Stop:
        box.setIcon(QMessageBox::Critical);
        break;
    case Icon::None:
        break;
    }
    // One table drives both directions: flags to buttons before exec(), and the pressed button
    // back to a flag after it. E.g. buttons Yes|No with defaultButton No shows Yes and No with No
    // preselected, and pressing Yes returns Yes.
    const std::pair<int, QMessageBox::StandardButton> map[] = {
        {Ok, QMessageBox::Ok},       {Cancel, QMessageBox::Cancel}, {Yes, QMessageBox::Yes},
        {No, QMessageBox::No},       {Abort, QMessageBox::Abort},   {Retry, QMessageBox::Retry},
        {Ignore, QMessageBox::Ignore},
    };
    QMessageBox::StandardButtons standard;
    for (const auto& [ours, theirs] : map)
        if (buttons & ours)
            standard |= theirs;
    // A box with no recognised flag would have no button at all, so Ok alone is shown.
    if (!standard)
        standard = QMessageBox::Ok;
    box.setStandardButtons(standard);
    for (const auto& [ours, theirs] : map)
        if (ours == defaultButton)
            box.setDefaultButton(theirs);
    const int pressed = box.exec();
    for (const auto& [ours, theirs] : map)
        if (theirs == pressed)
            return ours;
    // Reached when exec() yields a value that no table entry maps.
    return defaultButton;
}

} // namespace pinwell::platform
