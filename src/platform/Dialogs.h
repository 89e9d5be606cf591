#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace pinwell::platform {

// Every message the program shows goes through here, so that tests can
// answer them and the desktop tests can run the real program without a
// person at the keyboard.
class Dialogs {
public:
    enum class Icon { None, Information, Exclamation, Question, Stop };
    enum Button { Ok = 1, Cancel = 2, Yes = 4, No = 8, Abort = 16, Retry = 32, Ignore = 64 };

    virtual ~Dialogs() = default;

    // The program's error window: main text, a second line in a smaller
    // font, and the window title.
    virtual void generalError(const QString& mainText, const QString& secondLine,
                              const QString& title) = 0;
    // "|" in the text is a line break. Returns the button pressed.
    virtual int messageBox(const QString& text, const QString& caption, Icon icon, int buttons,
                           int defaultButton) = 0;

    static Dialogs& instance();
    // Replaces the process's dialogs (the program installs the windowed
    // ones at start; tests install scripted ones). Takes ownership.
    static void install(std::unique_ptr<Dialogs> dialogs);

    // "|" and the historic "\r\n"/"\r" line ends as real line breaks.
    static QString lineBreaks(const QString& text);
};

// Answers without a window: writes every message to standard error and takes
// the default button. Used when PINWELL_TEST_HOOKS=1 and by tests.
class LoggingDialogs : public Dialogs {
public:
    void generalError(const QString& mainText, const QString& secondLine,
                      const QString& title) override;
    int messageBox(const QString& text, const QString& caption, Icon icon, int buttons,
                   int defaultButton) override;
};

} // namespace pinwell::platform
