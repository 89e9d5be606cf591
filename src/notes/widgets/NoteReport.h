#pragma once

#include "notes/NotePrint.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPagedPaintDevice;
class QPrinter;

namespace pinwell::notes {

// The printed form of a note, laid out on the paper of a device: a header
// with the title and a line, the text flowing over as many pages as it
// needs (broken between lines), the timesheet (a slip's line never split,
// the totals kept together), and a footer with the creation stamp and the
// page number on every page. Measures are thousandths of an inch from the
// paper's top-left corner.
class NoteReport
{
public:
    struct Content
    {
        QString title;
        QString text; // "\n" line ends
        Timesheet sheet;
        QString stamp;
        bool hideTitle = false, hideCreated = false, hidePageNumber = false;
        platform::Dialogs::FontChoice font; // blank face: the report's font
    };

    explicit NoteReport(Content content);
    ~NoteReport();

    // Lays the report out for the device's resolution; the page count.
    int layout(QPagedPaintDevice& device);
    int pageCount() const;
    // Paints page `page` (1-based) with a painter begun on the device.
    void paintPage(QPainter& painter, int page) const;

    // Prints every page (or the printer's page range) on the printer.
    // `progress` is told each page and answers false to cancel. False with
    // the reason in `error` when the printer could not be opened.
    bool print(QPrinter& printer, const std::function<bool(int page, int pages)>& progress,
               QString* error);

private:
    struct Layout;
    Content m_content;
    std::unique_ptr<Layout> m_layout;
};

} // namespace pinwell::notes
