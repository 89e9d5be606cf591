#pragma once

#include <QString>

class QWidget;

namespace pinwell {

// Opens the help page of the window named (see core/HelpPages) in the
// desktop's browser, through platform::DesktopServices, so that tests can
// record the address instead. A missing help folder, or no program to show
// the page, is said in the error window. False when nothing was opened.
bool openHelp(const QString& windowName);

// The help name of a window: the first of it and the windows it belongs to
// (its parents) that has a page, by class name and then object name; empty
// when none has.
QString helpWindowName(const QWidget* widget);

// F1 in any window of the program opens that window's page. Installed once
// on the application; installing again does nothing.
void installHelpKey();

} // namespace pinwell
