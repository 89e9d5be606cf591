#pragma once

#include "platform/Dialogs.h"

#include <deque>
#include <optional>
#include <vector>

namespace pinwell::platform::testing {

// Dialogs that tests answer: every call is recorded, and each kind of dialog
// takes the next answer the test queued for it. A dialog with no answer
// queued is cancelled (a message box takes its default button) and is
// recorded as unanswered, so a test can tell a dialog it did not expect.
class ScriptedDialogs : public Dialogs
{
public:
    enum class Kind {
        GeneralError,
        MessageBox,
        SaveFile,
        OpenFile,
        Font,
        Color,
        Text,
        Choice,
        Printer,
        Directory
    };

    struct Call
    {
        Kind kind = Kind::MessageBox;
        QString title;  // window title or caption
        QString text;   // main text, prompt; file dialogs: the proposed name
        QString detail; // GeneralError: the second line; file dialogs: the start directory;
                        // text: the starting text
        Icon icon = Icon::None;
        int buttons = 0;          // message boxes
        QStringList options;      // button texts; file dialogs: "name|patterns" per filter
        std::vector<int> answers; // choices offered
        QString windowName;
        int maxLength = 0;
        bool answered = false;
    };

    // Answers, taken in order per kind.
    void answerMessageBox(int button) { m_buttons.push_back(button); }
    // save, open and directory
    void answerFileName(const QString& path) { m_files.push_back(path); }
    void answerFont(std::optional<FontChoice> font) { m_fonts.push_back(std::move(font)); }
    void answerColor(std::optional<int> color) { m_colors.push_back(color); }
    void answerText(std::optional<QString> text) { m_texts.push_back(std::move(text)); }
    void answerChoice(int answer) { m_choices.push_back(answer); }
    void answerPrinter(std::optional<PrinterChoice> printer)
    {
        m_printers.push_back(std::move(printer));
    }

    const std::vector<Call>& calls() const { return m_calls; }
    std::vector<Call> calls(Kind kind) const;
    // Answers queued but never asked for.
    int unusedAnswers() const;
    void clear();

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

    // Installs a fresh one as the process's dialogs and returns it (owned by
    // the facade; valid until something else is installed).
    static ScriptedDialogs* install();

private:
    QString fileDialog(Kind kind, const FileRequest& request);

    std::vector<Call> m_calls;
    std::deque<int> m_buttons;
    std::deque<QString> m_files;
    std::deque<std::optional<FontChoice>> m_fonts;
    std::deque<std::optional<int>> m_colors;
    std::deque<std::optional<QString>> m_texts;
    std::deque<int> m_choices;
    std::deque<std::optional<PrinterChoice>> m_printers;
};

} // namespace pinwell::platform::testing
