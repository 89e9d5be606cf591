#pragma once

#include <QString>

namespace pinwell::platform {

// A tool tip that shows the text as it is, even when it looks like markup
// (a title or a folder name typed by a user or received from another).
inline QString plainTip(const QString& text)
{
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

} // namespace pinwell::platform
