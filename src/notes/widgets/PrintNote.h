#pragma once

#include "notes/widgets/NoteReport.h"

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace pinwell::notes {
class NoteDocument;

// The print options: hide title, created stamp and page number, the font of
// the note's text, the printer, a preview; OK prints, and so does the
// preview's Print (the window then ends as on OK); Cancel does not. What is
// chosen lasts until the program ends and is never written to the settings.
//
// The controls carry the object names "PHIDETITLE", "PHIDECREATED",
// "PHIDEPAGENUMBER", "BUTTON3" (font), "PRINTERSETUP", "PREVIEW",
// "OKBUTTON" and "CANCELBUTTON".
class PrintOptionsWindow : public QDialog
{
    Q_OBJECT
public:
    // content: what a preview shows.
    PrintOptionsWindow(NoteReport::Content content, QWidget* parent = nullptr);

    QCheckBox* hideTitle() const { return m_hideTitle; }
    QCheckBox* hideCreated() const { return m_hideCreated; }
    QCheckBox* hidePageNumber() const { return m_hidePage; }
    QPushButton* printerButton() const { return m_printer; }

    void chooseFont();
    void choosePrinter();
    void preview();
    void accept() override;

private:
    void showPrinter();

    NoteReport::Content m_content;
    QCheckBox* m_hideTitle;
    QCheckBox* m_hideCreated;
    QCheckBox* m_hidePage;
    QPushButton* m_printer;
};

// The note window's Print: the tab it shows, its time slips and footer, after
// the print options; a failure to print is said in the error window.
void PrintNote(NoteDocument& note, QWidget* parent);
// Manage notes' Print: a note as stored, every tab in order.
void PrintRecord(const Sticky& note, const QString& dataDirectory, QWidget* parent);

} // namespace pinwell::notes
