#pragma once

#include "platform/Dialogs.h"

namespace pinwell::platform {

// The dialogs of the running program: real windows.
class WidgetDialogs : public Dialogs {
public:
    void generalError(const QString& mainText, const QString& secondLine,
                      const QString& title) override;
    int messageBox(const QString& text, const QString& caption, Icon icon, int buttons,
                   int defaultButton) override;
};

} // namespace pinwell::platform
