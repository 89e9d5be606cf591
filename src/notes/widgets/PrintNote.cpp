/*
 * Prints a note. PrintNote and PrintRecord turn an open NoteDocument or a stored record into
 * NoteReport::Content. printContent runs PrintOptionsWindow, copies the choices that window left
 * in the PrintSettings singleton into that content, and prints it on one QPrinter with a progress
 * window. The window writes its three check boxes into PrintSettings only on accept, while a
 * chosen font or printer goes into PrintSettings at once. Preview draws the report from the check
 * boxes as they stand. It turns the preview's own Print into this window's accept, so every print
 * goes through printContent.
 */
#include "notes/widgets/PrintNote.h"

#include "core/NoteText.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/widgets/WidgetDialogs.h"
#include "notes/NoteDocument.h"
#include "platform/settings/SettingsStore.h"
#include "platform/store/Blanks.h"
#include "platform/widgets/DialogUnits.h"
#include "platform/widgets/WindowPositionStore.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace pinwell::notes {

namespace {

const QString WindowName = QStringLiteral("PrintOptions");

// The note font of the settings, as the print font starts.
platform::Dialogs::FontChoice noteFont()
{
    // Reads the user's note font from the settings store. printContent resets the print font to it
    // before each print.
    const FontSetting f = FontSetting::read(platform::SettingsStore::user());
    return {f.face, f.size, f.color, f.style};
}

// The printer of the print settings; kept until the program ends.
QPrinter& chosenPrinter()
{
    // A function-local static: created on first use, it keeps its destination and setup from one
    // print to the next.
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

// The title is right-trimmed. The hide flags and the font are left at their defaults here and
// filled in by printContent.
NoteReport::Content contentOf(const Sticky& note, const QString& text, const Timesheet& sheet)
{
    NoteReport::Content c;
    c.title = store::rightTrimmed(note.TITLEBAR);
    c.text = text;
    c.sheet = sheet;
    c.stamp = creationStamp(note);
    return c;
}

// Runs the options, then prints; says why when the printer cannot be opened.
void printContent(NoteReport::Content content, const QString& subject, QWidget* parent)
{
    PrintSettings& settings = PrintSettings::instance();
    // Each print starts from the note font, so a font chosen for an earlier print is not kept.
    settings.font = noteFont();
    // Anything other than Accepted, such as Cancel or a closed window, ends here without printing.
    if (platform::runInItsPlace(new PrintOptionsWindow(content, parent)) != QDialog::Accepted)
        return;

    // These values come from PrintSettings, where PrintOptionsWindow::accept stored the check
    // boxes.
    content.hideTitle = settings.hideTitle;
    content.hideCreated = settings.hideCreated;
    content.hidePageNumber = settings.hidePageNumber;
    content.font = settings.font;
    NoteReport report(std::move(content));
    // With a range of 0 to 0 the bar shows as busy until the page callback sets a maximum.
    QProgressDialog progress(store::rightTrimmed(subject), TranslateOr(5, "Cancel"), 0, 0, parent);
    progress.setWindowTitle(TranslateOr(34, "Print"));
    progress.setWindowModality(Qt::WindowModal);
    // Shown from the second page on: the pages are drawn in a moment and a
    // window waiting for a longer print would rarely let Cancel be reached.
    progress.setMinimumDuration(0);
    QString error;
    QPrinter& printer = chosenPrinter();
    bool cancelled = false;
    // The callback runs once per page; page is 1-based, so the value counts finished pages. With 3
    // pages, page 1 shows 0 of 3 and page 3 shows 2 of 3. Returning false asks the report to stop.
    const bool printed = report.print(
        printer,
        [&](int page, int pages) {
            progress.setMaximum(pages);
            progress.setValue(page - 1);
            cancelled = progress.wasCanceled();
            return !cancelled;
        },
        &error);
    progress.reset();
    // The PDF engine cannot abort: it closes the file with the pages drawn
    // so far, which would pass for the whole note.
    if (cancelled && printer.outputFormat() == QPrinter::PdfFormat)
        QFile::remove(printer.outputFileName());
    if (!printed)
        platform::Dialogs::instance().generalError(TranslateOr(13, "Error"), error,
                                                   TranslateOr(34, "Print"));
}

} // namespace

PrintOptionsWindow::PrintOptionsWindow(NoteReport::Content content, QWidget* parent)
    : QDialog(parent), m_content(std::move(content))
{
    setObjectName(WindowName);
    setWindowTitle(QStringLiteral("Pinwell - ") + TranslateOr(34, "Print"));
    const PrintSettings& settings = PrintSettings::instance();

    auto* group = new QGroupBox(TranslateOr(45, "Print Options"), this);
    m_hideTitle = new QCheckBox(TranslateOr(46, "Hide Title"), group);
    m_hideTitle->setObjectName(QStringLiteral("PHIDETITLE"));
    m_hideCreated = new QCheckBox(TranslateOr(47, "Hide Created Date"), group);
    m_hideCreated->setObjectName(QStringLiteral("PHIDECREATED"));
    m_hidePage = new QCheckBox(TranslateOr(48, "Hide Page Number"), group);
    m_hidePage->setObjectName(QStringLiteral("PHIDEPAGENUMBER"));
    // The boxes start from the choices stored by the last accepted print.
    m_hideTitle->setChecked(settings.hideTitle);
    m_hideCreated->setChecked(settings.hideCreated);
    m_hidePage->setChecked(settings.hidePageNumber);
    auto* font = new QPushButton(TranslateOr(49, "Printing Font ..."), group);
    font->setObjectName(QStringLiteral("BUTTON3"));
    m_printer = new QPushButton(group);
    m_printer->setObjectName(QStringLiteral("PRINTERSETUP"));
    auto* previewButton = new QPushButton(QStringLiteral("Preview ..."), group);
    previewButton->setObjectName(QStringLiteral("PREVIEW"));
    // Without auto-default, Enter goes to OK, which is the only default button.
    for (QPushButton* b : {font, m_printer, previewButton})
        b->setAutoDefault(false);
    showPrinter();

    auto* ok = new QPushButton(TranslateOr(4, "OK"), this);
    ok->setObjectName(QStringLiteral("OKBUTTON"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(TranslateOr(5, "Cancel"), this);
    cancel->setObjectName(QStringLiteral("CANCELBUTTON"));
    cancel->setAutoDefault(false);
    connect(font, &QPushButton::clicked, this, &PrintOptionsWindow::chooseFont);
    connect(m_printer, &QPushButton::clicked, this, &PrintOptionsWindow::choosePrinter);
    connect(previewButton, &QPushButton::clicked, this, &PrintOptionsWindow::preview);
    connect(ok, &QPushButton::clicked, this, &PrintOptionsWindow::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* checks = new QVBoxLayout;
    checks->addWidget(m_hideTitle);
    checks->addWidget(m_hideCreated);
    checks->addWidget(m_hidePage);
    auto* side = new QVBoxLayout;
    side->addWidget(font);
    side->addWidget(m_printer);
    side->addWidget(previewButton);
    auto* inGroup = new QHBoxLayout(group);
    inGroup->addLayout(checks, 1);
    inGroup->addLayout(side);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    // The size is given in dialog units of the button font, so a minimum of 275 by 112 grows with
    // that font. The size hint wins where it is larger.
    const platform::DialogUnits du(font->font());
    resize(sizeHint().expandedTo(du.size(275, 112)));
}

void PrintOptionsWindow::showPrinter()
{
    const PrintSettings& settings = PrintSettings::instance();
    m_printer->setText(settings.printerChosen
                           ? QStringLiteral("Use: ") + settings.printer.shownName()
                           : TranslateOr(212, "Choose Printer ..."));
}

void PrintOptionsWindow::chooseFont()
{
    PrintSettings& settings = PrintSettings::instance();
    // The font dialog is modal and nested. If this window is gone when it returns, nothing more is
    // done. A cancelled dialog sets the font back to the note font rather than keeping the last
    // choice.
    QPointer<PrintOptionsWindow> self(this);
    const auto chosen =
        platform::Dialogs::instance().chooseFont(settings.font, TranslateOr(189, "Choose Font"));
    if (!self)
        return;
    settings.font = chosen ? *chosen : noteFont();
}

void PrintOptionsWindow::choosePrinter()
{
    PrintSettings& settings = PrintSettings::instance();
    QPointer<PrintOptionsWindow> self(this);
    // The dialog starts on the printer chosen before, or else on whatever the shared QPrinter is
    // set to.
    const auto chosen = platform::Dialogs::instance().choosePrinter(
        settings.printerChosen ? settings.printer : WidgetDialogs::printerOf(chosenPrinter()),
        QStringLiteral("Choose Printer"));
    if (!self || !chosen)
        return; // a cancelled dialog keeps the last printer
    settings.printer = *chosen;
    settings.printerChosen = true;
    // The choice is also applied to the shared QPrinter, so both printContent and preview use it.
    WidgetDialogs::applyPrinter(chosenPrinter(), *chosen);
    showPrinter();
}

void PrintOptionsWindow::preview()
{
    // The preview uses the check boxes as they stand. They reach PrintSettings only if the window
    // is accepted.
    NoteReport::Content content = m_content;
    content.hideTitle = m_hideTitle->isChecked();
    content.hideCreated = m_hideCreated->isChecked();
    content.hidePageNumber = m_hidePage->isChecked();
    content.font = PrintSettings::instance().font;
    NoteReport report(std::move(content));
    QPrinter& printer = chosenPrinter();
    printer.setFullPage(true);
    QPointer<QPrintPreviewDialog> dialog = new QPrintPreviewDialog(&printer, this);
    // paintRequested can come more than once, for example after a page setup change. Each time the
    // report is laid out again for the given printer. report is held by reference, and the dialog
    // is deleted before this function returns.
    connect(dialog, &QPrintPreviewDialog::paintRequested, dialog, [&report](QPrinter* p) {
        p->setFullPage(true);
        QPainter painter(p);
        const int pages = report.layout(*p);
        for (int page = 1; page <= pages; ++page) {
            if (page > 1)
                p->newPage();
            report.paintPage(painter, page);
        }
    });
    // The preview's own Print would ask for a printer again and print past
    // the progress window, the error report and the page range: it is OK's
    // Print instead, after the preview has closed.
    bool print = false;
    // The preview's Print action is found by its translated text in the QPrintPreviewDialog
    // context. Every action with that text is rewired.
    const QString printText = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    for (QAction* action : dialog->findChildren<QAction*>()) {
        if (action->text() != printText)
            continue;
        // This removes the action's connections to the dialog, so the dialog's own print handling
        // no longer runs.
        action->disconnect(dialog);
        connect(action, &QAction::triggered, dialog, [&print, dialog] {
            print = true;
            dialog->accept();
        });
    }
    QPointer<PrintOptionsWindow> self(this);
    dialog->exec();
    delete dialog;
    // accept is this class's override: it stores the boxes and closes with Accepted, so
    // printContent goes on to print.
    if (self && print)
        accept();
}

// Stores the three boxes in PrintSettings. printContent copies them into the content after the
// window closes.
void PrintOptionsWindow::accept()
{
    PrintSettings& settings = PrintSettings::instance();
    settings.hideTitle = m_hideTitle->isChecked();
    settings.hideCreated = m_hideCreated->isChecked();
    settings.hidePageNumber = m_hidePage->isChecked();
    QDialog::accept();
}

void PrintNote(NoteDocument& note, QWidget* parent)
{
    // Prints the open note's tabs with its current tab.
    printContent(contentOf(note.record(), printedText(note.tabs(), note.currentTab(), false),
                           timesheetOf(note.timeSlips())),
                 note.record().SUBJECT, parent);
}

void PrintRecord(const Sticky& note, const QString& dataDirectory, QWidget* parent)
{
    // A stored record is split into tabs from its raw text. Its sound header is stripped, and an
    // untitled tab is named after the translated "General".
    const std::vector<NoteTab> tabs =
        splitTabs(splitSoundHeader(note.NOTETEXT, nullptr), TranslateOr(104, "General"));
    printContent(contentOf(note, printedText(tabs, 1, true),
                           timesheetOf(timeSlipsOf(dataDirectory, note, nullptr))),
                 note.SUBJECT, parent);
}

} // namespace pinwell::notes
