/*
 * Implements platform::Dialogs with Qt widgets. Each call builds a modal dialog parented to the
 * active window, runs it to the end within the call, and turns its result back into the platform
 * types. Dialogs that are given an object name reopen where they were last closed, through
 * WindowPositionStore. The static helpers convert between the settings forms of file filters,
 * fonts and printers and their Qt forms, and they are used in both directions.
 */
#include "core/widgets/WidgetDialogs.h"

#include "core/widgets/GeneralErrorWindow.h"
#include "platform/widgets/ColorValue.h"
#include "platform/widgets/DialogUnits.h"
#include "platform/widgets/Pictures.h"
#include "platform/widgets/WindowPositionStore.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace pinwell {
using namespace platform;

void WidgetDialogs::generalError(const QString& mainText, const QString& secondLine,
                                 const QString& title)
{
    // Parented to whatever window is active, which may be none; exec blocks until the window
    // closes.
    GeneralErrorWindow window(mainText, secondLine, title, QApplication::activeWindow());
    window.exec();
}

int WidgetDialogs::messageBox(const QString& text, const QString& caption, Icon icon, int buttons,
                              int defaultButton)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption);
    box.setText(lineBreaks(text));
    // Plain text, so a '<' in the message is never read as markup.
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
    // Pairs each of our button flags with Qt's button; the same table builds the button set, picks
    // the default and translates the pressed button back.
    const std::pair<int, QMessageBox::StandardButton> map[] = {
        {Ok, QMessageBox::Ok},         {Cancel, QMessageBox::Cancel}, {Yes, QMessageBox::Yes},
        {No, QMessageBox::No},         {Abort, QMessageBox::Abort},   {Retry, QMessageBox::Retry},
        {Ignore, QMessageBox::Ignore},
    };
    QMessageBox::StandardButtons standard;
    for (const auto& [ours, theirs] : map)
        if (buttons & ours)
            standard |= theirs;
    // When no known flag is set, a lone Ok button still lets the box be closed.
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
    // A result that no pair matches gives back defaultButton.
    return defaultButton;
}

} // namespace pinwell

namespace pinwell {
using namespace platform;

namespace {
QWidget* dialogParent()
{
    return QApplication::activeWindow();
}

// A zero or negative width or height leaves the dialog at its size hint; otherwise the dialog
// grows to the size in dialog units of its font but never shrinks below the hint.
void sizeInDialogUnits(QDialog& dialog, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    const DialogUnits du(dialog.font());
    dialog.resize(dialog.sizeHint().expandedTo(du.size(width, height)));
}

// Runs the dialog where it was last closed, and keeps where it is closed now,
// when it has a name to keep that under.
int execInItsPlace(QDialog& dialog)
{
    // Unnamed dialogs open at Qt's default place and nothing is kept.
    const QString name = dialog.objectName();
    if (name.isEmpty())
        return dialog.exec();
    WindowPositionStore positions;
    // Fetched before exec so the place applies when the dialog is shown, and updated after it
    // whether the dialog was accepted or not.
    positions.fetch(name, &dialog);
    const int result = dialog.exec();
    positions.update(name, &dialog);
    return result;
}
} // namespace

// Patterns are split on spaces with empty pieces dropped, and filters are joined by ";;": {"Text",
// "*.TXT"}, {"All", "*"} gives "Text (*.TXT *.txt);;All (*)". A pattern that is already lower case
// is not doubled.
QString WidgetDialogs::qtFilter(const std::vector<FileFilter>& filters)
{
    QStringList parts;
    for (const FileFilter& f : filters) {
        QStringList patterns;
        for (const QString& p : f.patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            patterns << p;
            if (p.toLower() != p)
                patterns << p.toLower();
        }
        parts << f.name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return parts.join(QStringLiteral(";;"));
}

QString WidgetDialogs::saveFileName(const FileRequest& request)
{
    QString start = request.directory;
    // Start path: "/home/a" and "note.txt" give "/home/a/note.txt"; with no directory, only the
    // file name is used.
    if (!request.fileName.isEmpty())
        start = start.isEmpty() ? request.fileName : start + QLatin1Char('/') + request.fileName;
    // QFileDialog returns an empty string when cancelled.
    return QFileDialog::getSaveFileName(dialogParent(), request.title, start,
                                        qtFilter(request.filters));
}

QString WidgetDialogs::openFileName(const FileRequest& request)
{
    QString start = request.directory;
    if (!request.fileName.isEmpty())
        start = start.isEmpty() ? request.fileName : start + QLatin1Char('/') + request.fileName;
    return QFileDialog::getOpenFileName(dialogParent(), request.title, start,
                                        qtFilter(request.filters));
}

QString WidgetDialogs::directoryName(const FileRequest& request)
{
    // Only the directory is used; request.fileName is ignored here.
    return QFileDialog::getExistingDirectory(dialogParent(), request.title, request.directory);
}

QFont WidgetDialogs::toQFont(const FontChoice& choice)
{
    // An empty face falls back to the application font's family; a size of zero or less keeps the
    // default size.
    QFont font(choice.face.isEmpty() ? QApplication::font().family() : choice.face);
    if (choice.size > 0)
        font.setPointSize(choice.size);
    // The low 12 bits of style hold the weight; 0 keeps the default, and any other value is
    // clamped, e.g. 1200 becomes 900. Bits 0x1000, 0x2000 and 0x4000 are italic, underline and
    // strike-out.
    const int weight = choice.style & 0xFFF;
    if (weight > 0)
        font.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    font.setItalic(choice.style & 0x1000);
    font.setUnderline(choice.style & 0x2000);
    font.setStrikeOut(choice.style & 0x4000);
    return font;
}

Dialogs::FontChoice WidgetDialogs::fromQFont(const QFont& font, int color)
{
    FontChoice out;
    out.face = font.family();
    // pointSize is -1 for a pixel-sized font; toQFont ignores sizes of zero or less, so that value
    // reads back as the default size.
    out.size = font.pointSize();
    out.color = color;
    // Qt's weights (up to 1000) fit in the 0xFFF mask that toQFont reads.
    out.style = int(font.weight()) | (font.italic() ? 0x1000 : 0) |
                (font.underline() ? 0x2000 : 0) | (font.strikeOut() ? 0x4000 : 0);
    return out;
}

std::optional<Dialogs::FontChoice> WidgetDialogs::chooseFont(const FontChoice& initial,
                                                             const QString& title)
{
    bool ok = false;
    // ok stays false when the dialog is cancelled, which gives nullopt.
    const QFont chosen = QFontDialog::getFont(&ok, toQFont(initial), dialogParent(), title);
    if (!ok)
        return std::nullopt;
    // Qt's font dialog has no colour: the colour stays as it was.
    return fromQFont(chosen, initial.color);
}

std::optional<int> WidgetDialogs::chooseColor(int initialColor, const QString& title)
{
    const QColor chosen =
        QColorDialog::getColor(colorFromValue(initialColor), dialogParent(), title);
    // QColorDialog returns an invalid colour when cancelled.
    if (!chosen.isValid())
        return std::nullopt;
    return valueFromColor(chosen);
}

std::optional<QString> WidgetDialogs::askText(const TextRequest& request)
{
    QDialog dialog(dialogParent());
    // The object name is what execInItsPlace keeps the place under; an empty windowName means the
    // place is not remembered.
    dialog.setObjectName(request.windowName);
    dialog.setWindowTitle(request.title);
    auto* prompt = new QLabel(request.prompt, &dialog);
    prompt->setTextFormat(Qt::PlainText);
    auto* entry = new QLineEdit(request.text, &dialog);
    entry->setObjectName(QStringLiteral("entry"));
    if (request.maxLength > 0)
        entry->setMaxLength(request.maxLength);
    // The buddy sends the prompt's mnemonic to the entry.
    prompt->setBuddy(entry);
    auto* ok =
        new QPushButton(request.okText.isEmpty() ? QStringLiteral("OK") : request.okText, &dialog);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(
        request.cancelText.isEmpty() ? QStringLiteral("Cancel") : request.cancelText, &dialog);
    cancel->setObjectName(QStringLiteral("cancel"));

    auto* row = new QHBoxLayout;
    row->addWidget(prompt);
    row->addWidget(entry, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(row);
    layout->addLayout(buttons);

    // Captures by reference, which stays valid because the dialog runs and ends inside this call.
    // Unless blanks are allowed, text that is empty or only spaces keeps the dialog open with the
    // focus back in the entry.
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        if (!request.allowBlank && entry->text().trimmed().isEmpty()) {
            entry->setFocus();
            return;
        }
        dialog.accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    sizeInDialogUnits(dialog, request.width, request.height);
    entry->setFocus();
    if (execInItsPlace(dialog) != QDialog::Accepted)
        return std::nullopt;
    // The text comes back untrimmed.
    return entry->text();
}

int WidgetDialogs::askChoice(const ChoiceRequest& request)
{
    QDialog dialog(dialogParent());
    dialog.setObjectName(request.windowName);
    dialog.setWindowTitle(request.title);
    auto* box = new QFrame(&dialog);
    box->setFrameShape(QFrame::StyledPanel);
    auto* image = new QLabel(box);
    const QIcon icon = picture(request.picture);
    if (!icon.isNull())
        image->setPixmap(icon.pixmap(32));
    auto* text = new QLabel(lineBreaks(request.text), box);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    auto* inBox = new QHBoxLayout(box);
    inBox->addWidget(image, 0, Qt::AlignTop);
    inBox->addWidget(text, 1);

    // Escape or the title-bar close rejects the dialog, which gives cancelAnswer; a button
    // overwrites answer before accepting.
    int answer = request.cancelAnswer;
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    bool first = true;
    for (const ChoiceButton& b : request.buttons) {
        auto* button = new QPushButton(b.text, &dialog);
        // Object names carry the answer, e.g. answer 6 gives "answer6".
        button->setObjectName(QStringLiteral("answer%1").arg(b.answer));
        // Only the first button is the default.
        button->setDefault(first);
        first = false;
        const int value = b.answer;
        // value is copied per button; dialog and answer are captured by reference and live until
        // this function returns.
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &answer, value] {
            answer = value;
            dialog.accept();
        });
        buttons->addWidget(button);
    }
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(box, 1);
    layout->addLayout(buttons);
    sizeInDialogUnits(dialog, request.width, request.height);
    if (execInItsPlace(dialog) != QDialog::Accepted)
        return request.cancelAnswer;
    return answer;
}

void WidgetDialogs::applyPrinter(QPrinter& printer, const PrinterChoice& choice)
{
    // A non-empty outputFile means PDF to that file; otherwise the native printer is used, the
    // named one if a name is given, else Qt's default.
    if (!choice.outputFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(choice.outputFile);
    } else {
        printer.setOutputFormat(QPrinter::NativeFormat);
        if (!choice.printerName.isEmpty())
            printer.setPrinterName(choice.printerName);
    }
    // Copy counts below 1 become 1.
    printer.setCopyCount(std::max(1, choice.copies));
    // A negative pageSize keeps the printer's own size; any other value is taken as a
    // QPageSize::PageSizeId.
    if (choice.pageSize >= 0)
        printer.setPageSize(QPageSize(QPageSize::PageSizeId(choice.pageSize)));
    // A range is set only for a valid one: 3 to 5 prints pages 3 to 5, while 0 to 4 or 5 to 3
    // prints all pages with from and to reset to 0.
    if (choice.fromPage > 0 && choice.toPage >= choice.fromPage) {
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(choice.fromPage, choice.toPage);
    } else {
        printer.setPrintRange(QPrinter::AllPages);
        printer.setFromTo(0, 0);
    }
}

Dialogs::PrinterChoice WidgetDialogs::printerOf(const QPrinter& printer)
{
    PrinterChoice out;
    // The PDF and printer fields are exclusive, matching how applyPrinter reads them back.
    if (printer.outputFormat() == QPrinter::PdfFormat)
        out.outputFile = printer.outputFileName();
    else
        out.printerName = printer.printerName();
    out.copies = printer.copyCount();
    out.pageSize = int(printer.pageLayout().pageSize().id());
    // For all pages, fromPage and toPage keep PrinterChoice's own values.
    if (printer.printRange() == QPrinter::PageRange) {
        out.fromPage = printer.fromPage();
        out.toPage = printer.toPage();
    }
    return out;
}

std::optional<Dialogs::PrinterChoice> WidgetDialogs::choosePrinter(const PrinterChoice& current,
                                                                   const QString& title)
{
    QPrinter printer;
    // Applied first so the dialog opens showing the current choice.
    applyPrinter(printer, current);
    QPrintDialog dialog(&printer, dialogParent());
    dialog.setWindowTitle(title);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // On accept the dialog has written its settings into the printer, which are read back here.
    return printerOf(printer);
}

} // namespace pinwell
