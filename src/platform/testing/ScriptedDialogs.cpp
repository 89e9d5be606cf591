/*
 * Stands in for the process's Dialogs in tests. Each override builds a Call from its arguments,
 * takes the next queued answer for its kind through take(), records whether one was there, and
 * appends the Call to m_calls. With nothing queued, a message box returns its default button, a
 * file dialog an empty string, an optional dialog nullopt and a choice its cancel answer. askText
 * and askChoice then adjust the answer the way their windows would.
 */
#include "platform/testing/ScriptedDialogs.h"

namespace pinwell::platform::testing {

namespace {
// Moves the next queued answer into `out`; false when none is left.
template <class T> bool take(std::deque<T>& queue, T& out)
{
    // On an empty queue, out is left untouched, so callers set it to their cancel value
    // beforehand.
    if (queue.empty())
        return false;
    out = std::move(queue.front());
    queue.pop_front();
    return true;
}

ScriptedDialogs::Call makeCall(ScriptedDialogs::Kind kind, const QString& title,
                               const QString& text, const QString& detail)
{
    ScriptedDialogs::Call c;
    c.kind = kind;
    c.title = title;
    c.text = text;
    c.detail = detail;
    return c;
}
} // namespace

std::vector<ScriptedDialogs::Call> ScriptedDialogs::calls(Kind kind) const
{
    std::vector<Call> out;
    for (const Call& c : m_calls)
        if (c.kind == kind)
            out.push_back(c);
    return out;
}

// The save, open and directory dialogs share m_files, so an answer queued there is counted once.
int ScriptedDialogs::unusedAnswers() const
{
    return int(m_buttons.size() + m_files.size() + m_fonts.size() + m_colors.size() +
               m_texts.size() + m_choices.size() + m_printers.size());
}

void ScriptedDialogs::clear()
{
    m_calls.clear();
    m_buttons.clear();
    m_files.clear();
    m_fonts.clear();
    m_colors.clear();
    m_texts.clear();
    m_choices.clear();
    m_printers.clear();
}

void ScriptedDialogs::generalError(const QString& mainText, const QString& secondLine,
                                   const QString& title)
{
    Call c = makeCall(Kind::GeneralError, title, mainText, secondLine);
    // Consumes no queued answer.
    c.answered = true; // nothing to answer but OK
    m_calls.push_back(c);
}

int ScriptedDialogs::messageBox(const QString& text, const QString& caption, Icon icon, int buttons,
                                int defaultButton)
{
    Call c = makeCall(Kind::MessageBox, caption, text, {});
    c.icon = icon;
    c.buttons = buttons;
    // Preset so that an unanswered box returns its default button.
    int answer = defaultButton;
    c.answered = take(m_buttons, answer);
    m_calls.push_back(c);
    return answer;
}

QString ScriptedDialogs::fileDialog(Kind kind, const FileRequest& request)
{
    // The three file kinds share one queue: after queuing "a" then "b", an openFileName followed
    // by a directoryName returns "a" and then "b".
    Call c = makeCall(kind, request.title, request.fileName, request.directory);
    for (const FileFilter& f : request.filters)
        c.options << f.name + QLatin1Char('|') + f.patterns;
    QString answer;
    // An answered call that returns an empty string looks like a cancel to the caller; only the
    // answered flag tells them apart.
    c.answered = take(m_files, answer);
    m_calls.push_back(c);
    return answer;
}

QString ScriptedDialogs::saveFileName(const FileRequest& request)
{
    return fileDialog(Kind::SaveFile, request);
}

QString ScriptedDialogs::openFileName(const FileRequest& request)
{
    return fileDialog(Kind::OpenFile, request);
}

QString ScriptedDialogs::directoryName(const FileRequest& request)
{
    return fileDialog(Kind::Directory, request);
}

std::optional<Dialogs::FontChoice> ScriptedDialogs::chooseFont(const FontChoice& initial,
                                                               const QString& title)
{
    Call c = makeCall(Kind::Font, title, initial.face, QString::number(initial.size));
    std::optional<FontChoice> answer;
    // A queued nullopt counts as answered but still returns a cancel.
    c.answered = take(m_fonts, answer);
    m_calls.push_back(c);
    return answer;
}

std::optional<int> ScriptedDialogs::chooseColor(int initialColor, const QString& title)
{
    Call c = makeCall(Kind::Color, title, QString::number(initialColor), {});
    std::optional<int> answer;
    c.answered = take(m_colors, answer);
    m_calls.push_back(c);
    return answer;
}

std::optional<Dialogs::PrinterChoice> ScriptedDialogs::choosePrinter(const PrinterChoice& current,
                                                                     const QString& title)
{
    Call c = makeCall(Kind::Printer, title, current.shownName(), {});
    std::optional<PrinterChoice> answer;
    c.answered = take(m_printers, answer);
    m_calls.push_back(c);
    return answer;
}

std::optional<QString> ScriptedDialogs::askText(const TextRequest& request)
{
    Call c = makeCall(Kind::Text, request.title, request.prompt, request.text);
    c.windowName = request.windowName;
    c.maxLength = request.maxLength;
    // Records the OK text followed by the cancel text.
    c.options << request.okText << request.cancelText;
    std::optional<QString> answer;
    c.answered = take(m_texts, answer);
    m_calls.push_back(c);
    if (!answer)
        return std::nullopt;
    // The answer is cut first and tested for blankness after: with maxLength 3, "   x" becomes "
    // ", which cancels unless allowBlank is set.
    QString text = *answer;
    // As typed into the window: no longer than the entry takes, and a blank
    // entry cannot be confirmed, so it ends as a cancel.
    if (request.maxLength > 0)
        text = text.left(request.maxLength);
    if (!request.allowBlank && text.trimmed().isEmpty())
        return std::nullopt;
    return text;
}

int ScriptedDialogs::askChoice(const ChoiceRequest& request)
{
    Call c = makeCall(Kind::Choice, request.title, request.text, {});
    c.windowName = request.windowName;
    for (const ChoiceButton& b : request.buttons) {
        c.options << b.text;
        c.answers.push_back(b.answer);
    }
    int answer = request.cancelAnswer;
    c.answered = take(m_choices, answer);
    m_calls.push_back(c);
    // Only a button the window shows can be pressed.
    for (const ChoiceButton& b : request.buttons)
        if (b.answer == answer)
            return answer;
    // An answer matching no button becomes the cancel answer: with buttons 1 and 2 and 7 queued,
    // cancelAnswer is returned.
    return request.cancelAnswer;
}

ScriptedDialogs* ScriptedDialogs::install()
{
    // Ownership passes to Dialogs::install; the raw pointer stays valid only until something else
    // is installed.
    auto dialogs = std::make_unique<ScriptedDialogs>();
    ScriptedDialogs* raw = dialogs.get();
    Dialogs::install(std::move(dialogs));
    return raw;
}

} // namespace pinwell::platform::testing
