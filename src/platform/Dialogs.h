#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace pinwell::platform {

// Every message the program shows goes through here, so that tests can
// answer them and the desktop tests can run the real program without a
// person at the keyboard.
//
// The dialogs added after the first two answer "cancelled" by default, so a
// facade that does not offer them (a logging one, a test's own) still works.
class Dialogs
{
public:
    enum class Icon { None, Information, Exclamation, Question, Stop };
    enum Button { Ok = 1, Cancel = 2, Yes = 4, No = 8, Abort = 16, Retry = 32, Ignore = 64 };

    // One entry of a file dialog's type list: "Text" with "*.TXT".
    struct FileFilter
    {
        QString name;
        QString patterns; // blank-separated; matched without regard to case
    };
    struct FileRequest
    {
        QString title;
        std::vector<FileFilter> filters;
        QString directory; // where the dialog starts; empty: the current directory
        QString fileName;  // proposed name
    };

    // A font as the settings keep it: face, size in points, colour number
    // (red in the low byte) and style (weight, plus 0x1000 italic, 0x2000
    // underline, 0x4000 strike-out).
    struct FontChoice
    {
        QString face;
        int size = 0;
        int color = 0;
        int style = 0;
        friend bool operator==(const FontChoice&, const FontChoice&) = default;
    };

    // A printer as the printer dialog leaves it: a printer of the system
    // by name, or a PDF file; copies and a page range (0, 0: all pages).
    struct PrinterChoice
    {
        QString printerName;
        QString outputFile; // a PDF file instead of a printer
        int copies = 1;
        int fromPage = 0, toPage = 0;
        int pageSize = -1; // the toolkit's page size id; -1: the printer's own
        // What the printer button shows: the printer, or the PDF's name.
        QString shownName() const;
    };

    // A small window asking for one line of text.
    struct TextRequest
    {
        QString windowName; // the window's name, e.g. "MainPropertiesTab"
        QString title;
        QString prompt;
        QString text;      // the entry's starting text
        int maxLength = 0; // characters, 0 = no limit
        QString okText;
        QString cancelText;
        bool allowBlank = false;   // else OK on a blank entry puts the focus back
        int width = 0, height = 0; // dialog units, 0 = the window's own size
    };

    // A small window with a text, a picture and a row of buttons.
    struct ChoiceButton
    {
        QString text;
        int answer = 0;
    };
    struct ChoiceRequest
    {
        QString windowName;
        QString title;
        QString text;
        QString picture; // named like a file, "ctdel.ico"
        std::vector<ChoiceButton> buttons;
        int cancelAnswer = 0; // Escape and the close box
        int width = 0, height = 0;
    };

    virtual ~Dialogs() = default;

    // The program's error window: main text, a second line in a smaller
    // font, and the window title.
    virtual void generalError(const QString& mainText, const QString& secondLine,
                              const QString& title) = 0;
    // "|" in the text is a line break. Returns the button pressed.
    virtual int messageBox(const QString& text, const QString& caption, Icon icon, int buttons,
                           int defaultButton) = 0;

    // The system's save and open dialogs. The chosen path, empty when
    // cancelled. The current directory is left as it was.
    virtual QString saveFileName(const FileRequest& request);
    virtual QString openFileName(const FileRequest& request);
    // The system's directory dialog: the chosen directory, empty when
    // cancelled. Only the title and the directory of the request are used.
    virtual QString directoryName(const FileRequest& request);
    // The system's font and colour dialogs; nullopt when cancelled.
    virtual std::optional<FontChoice> chooseFont(const FontChoice& initial, const QString& title);
    virtual std::optional<int> chooseColor(int initialColor, const QString& title);
    // The system's printer dialog, starting at `current`; nullopt when
    // cancelled.
    virtual std::optional<PrinterChoice> choosePrinter(const PrinterChoice& current,
                                                       const QString& title);
    // The text typed, nullopt when cancelled.
    virtual std::optional<QString> askText(const TextRequest& request);
    // The answer of the button pressed.
    virtual int askChoice(const ChoiceRequest& request);

    static Dialogs& instance();
    // Replaces the process's dialogs (the program installs the windowed
    // ones at start; tests install scripted ones). Takes ownership.
    static void install(std::unique_ptr<Dialogs> dialogs);

    // "|" and the historic "\r\n"/"\r" line ends as real line breaks.
    static QString lineBreaks(const QString& text);
};

// Answers without a window: writes every message to standard error and takes
// the default button. Used when PINWELL_TEST_HOOKS=1 and by tests.
class LoggingDialogs : public Dialogs
{
public:
    void generalError(const QString& mainText, const QString& secondLine,
                      const QString& title) override;
    int messageBox(const QString& text, const QString& caption, Icon icon, int buttons,
                   int defaultButton) override;
};

} // namespace pinwell::platform
