#pragma once

#include "platform/Dialogs.h"

#include <QFont>

class QPrinter;

namespace pinwell {

// The dialogs of the running program: real windows.
class WidgetDialogs : public platform::Dialogs
{
public:
    void generalError(const QString& mainText, const QString& secondLine,
                      const QString& title) override;
    int messageBox(const QString& text, const QString& caption, Icon icon, int buttons,
                   int defaultButton) override;
    QString saveFileName(const FileRequest& request) override;
    QString openFileName(const FileRequest& request) override;
    QString directoryName(const FileRequest& request) override;
    std::optional<FontChoice> chooseFont(const FontChoice& initial, const QString& title) override;
    std::optional<int> chooseColor(int initialColor, const QString& title) override;
    std::optional<QString> askText(const TextRequest& request) override;
    int askChoice(const ChoiceRequest& request) override;
    std::optional<PrinterChoice> choosePrinter(const PrinterChoice& current,
                                               const QString& title) override;

    // Qt's form of a file dialog's type list: "Text (*.TXT *.txt)", each
    // pattern also in lower case, as Linux file names are told apart by case.
    static QString qtFilter(const std::vector<FileFilter>& filters);
    // A font as the settings keep it and as Qt holds it; the colour is not
    // part of a QFont and is handed through.
    static QFont toQFont(const FontChoice& font);
    static FontChoice fromQFont(const QFont& font, int color);
    // A printer choice on a QPrinter, and back.
    static void applyPrinter(QPrinter& printer, const PrinterChoice& choice);
    static PrinterChoice printerOf(const QPrinter& printer);
};

} // namespace pinwell
