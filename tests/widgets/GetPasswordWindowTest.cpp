// The password prompt of a protected note: OK, Cancel and Hint, run the way
// the note window runs it.
#include "notes/widgets/GetPasswordWindow.h"

#include "core/ProgramState.h"
#include "core/Tables.h"
#include "platform/Dialogs.h"
#include "support/QtPrint.h"
#include "support/WarningGuard.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace pinwell;
using notes::GetPassword;
using notes::GetPasswordWindow;

namespace {

// One message box as RecordingDialogs received it; buttons holds the Dialogs button flags as an
// int.
struct Shown
{
    QString text;
    QString caption;
    platform::Dialogs::Icon icon;
    int buttons;
};

// Keeps every message box instead of showing it.
class RecordingDialogs : public platform::Dialogs
{
public:
    // Holds a pointer to the fixture's shown vector, so it must not be used once that fixture is
    // gone. TearDown installs another Dialogs for that reason.
    explicit RecordingDialogs(std::vector<Shown>* log) : m_log(log) {}
    // No test here expects an error window, so any call fails the test.
    void generalError(const QString& mainText, const QString&, const QString&) override
    {
        ADD_FAILURE() << "unexpected error window: " << mainText.toStdString();
    }
    // Records the box and at once answers with its default button, as if the user took the
    // default. Because of this, a Hint box never blocks the drive.
    int messageBox(const QString& text, const QString& caption, Icon icon, int buttons,
                   int defaultButton) override
    {
        m_log->push_back({text, caption, icon, buttons});
        return defaultButton;
    }

private:
    std::vector<Shown>* m_log;
};

// Builds a note carrying a password in STOREDID and a hint in STOREDHINT. The owner is set to "JD"
// and every other field keeps its default.
Sticky protectedNote(const QString& password, const QString& hint)
{
    Sticky note;
    note.ENTRYPER = QStringLiteral("JD");
    note.STOREDID = password;
    note.STOREDHINT = hint;
    return note;
}

// Types the text key by key; characters without a key of their own arrive as
// the text of an unnamed key, as an input method delivers them.
void type(QWidget* target, const QString& text)
{
    // Walks code points rather than UTF-16 units, so a character outside the Basic Multilingual
    // Plane is sent as one event.
    for (const char32_t c : text.toUcs4()) {
        // ASCII characters map to a key of their own. In "Mot-Été", for example, É and é are sent
        // as the text of Qt::Key_unknown.
        if (c < 0x80)
            QTest::keyClick(target, char(c));
        else
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString::fromUcs4(&c, 1),
                                Qt::NoModifier);
    }
}

// Returns the first visible GetPasswordWindow, or nullptr. run also uses it to prove the prompt is
// gone.
GetPasswordWindow* openWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<GetPasswordWindow*>(w); window && window->isVisible())
            return window;
    }
    return nullptr;
}

class GetPasswordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ProgramState::instance().reset();
        // For the whole test, message boxes go into shown instead of onto the screen.
        platform::Dialogs::install(std::make_unique<RecordingDialogs>(&shown));
    }
    void TearDown() override
    {
        for (const QString& message : offscreenLimits.messages())
            EXPECT_TRUE(message.startsWith(QLatin1String("This plugin does not support")))
                << message.toStdString();
        // Swaps the recording dialogs out before shown is destroyed with the fixture, so later
        // code cannot write into a vector that no longer exists.
        platform::Dialogs::install(std::make_unique<platform::LoggingDialogs>());
        ProgramState::instance().reset();
    }

    // Runs GetPassword as the note window does; `drive` gets the open window
    // once the event loop runs. Returns the answer, or -1 when none came
    // (the note window went first). A window still open after five seconds
    // is a failure and is closed so that the run goes on.
    int run(const Sticky& note, QWidget* noteWindow, std::function<void(GetPasswordWindow*)> drive)
    {
        // Set only when the zero-delay action found the window, so a test whose drive never ran
        // fails below.
        bool driven = false;
        // Fires once loop.exec below starts turning the event loop. GetPassword does not block, so
        // the prompt is already up by then.
        QTimer::singleShot(0, [&] {
            GetPasswordWindow* w = openWindow();
            if (!w) {
                ADD_FAILURE() << "the password window is not open";
                return;
            }
            driven = true;
            drive(w);
        });
        QEventLoop loop;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // If the drive left the prompt open, rejects it and quits the loop, so the test ends
        // instead of hanging.
        QObject::connect(&watchdog, &QTimer::timeout, [&loop] {
            if (GetPasswordWindow* w = openWindow()) {
                ADD_FAILURE() << "the password window stayed open";
                w->reject();
            }
            loop.quit();
        });
        watchdog.start(5000);
        // Stays -1 when the callback never fires, which happens when the note window is destroyed
        // first.
        int answer = -1;
        int answers = 0;
        // Destroying the note window also ends the wait. Besides this, only the answer and the
        // watchdog end the loop.
        QObject::connect(noteWindow, &QObject::destroyed, &loop, &QEventLoop::quit);
        // answers counts the calls, so the checks below can prove the callback ran at most once.
        GetPassword(note, *noteWindow, [&](int a) {
            answer = a;
            ++answers;
            loop.quit();
        });
        // Nothing waits for the answer: the prompt is up, modal to its note.
        EXPECT_EQ(answers, 0);
        GetPasswordWindow* prompt = openWindow();
        EXPECT_NE(prompt, nullptr);
        // Checked only when the prompt was found, so a missing prompt fails once instead of
        // dereferencing a null pointer.
        if (prompt) {
            EXPECT_EQ(prompt->windowModality(), Qt::WindowModal);
            EXPECT_EQ(prompt->parentWidget(), noteWindow);
        }
        loop.exec();
        // Runs the deletions posted with deleteLater, so a closed prompt is actually destroyed
        // before the checks and before the next run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(driven);
        EXPECT_LE(answers, 1);
        EXPECT_EQ(openWindow(), nullptr) << "the window must be gone once it has answered";
        return answer;
    }

    std::vector<Shown> shown;
    // The offscreen platform cannot pass size hints on and says so when a
    // dialog is shown; anything else Qt warns about fails the test.
    pinwell::testing::ExpectWarnings offscreenLimits;
};

TEST_F(GetPasswordTest, TitleAndTextsComeFromTheLanguageTable)
{
    QStringList table;
    for (int n = 1; n <= 60; ++n)
        table << QStringLiteral("m%1").arg(n);
    // The slots are zero-based: 3 and 4 are the 4th and 5th entries, the OK and Cancel labels, and
    // 53 to 57 are the 54th to 58th entries.
    table[3] = QStringLiteral("&Bon");
    table[4] = QStringLiteral("&Annuler");
    table[53] = QStringLiteral("Note protégée");
    table[54] = QStringLiteral("Cette note est protégée.");
    table[55] = QStringLiteral("Tapez le mot de passe.");
    table[56] = QStringLiteral("Indice");
    table[57] = QStringLiteral("Mot de passe :");
    ProgramState::instance().Translations = table;

    GetPasswordWindow w(protectedNote(QStringLiteral("x"), QString()));
    // The title is a fixed prefix followed by the 54th entry. The prompt is the 55th and 56th
    // entries joined by two spaces.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Pinwell - Note protégée"));
    EXPECT_EQ(w.promptText()->text(),
              QStringLiteral("Cette note est protégée.  Tapez le mot de passe."));
    EXPECT_EQ(w.passwordLabel()->text(), QStringLiteral("Mot de passe :"));
    EXPECT_EQ(w.okButton()->text(), QStringLiteral("&Bon"));
    EXPECT_EQ(w.cancelButton()->text(), QStringLiteral("&Annuler"));
    EXPECT_EQ(w.hintButton()->text(), QStringLiteral("Indice"));

    // The password is masked and holds what the stored field holds.
    EXPECT_EQ(w.passwordEntry()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.passwordEntry()->maxLength(), 20);
    // The controls can be found by their names as well.
    EXPECT_EQ(w.findChild<QLineEdit*>(QStringLiteral("TRYPASSWORD")), w.passwordEntry());
    EXPECT_EQ(w.findChild<QPushButton*>(QStringLiteral("HINT")), w.hintButton());
}

TEST_F(GetPasswordTest, WithoutALanguageTableNoCaptionIsBlank)
{
    // One line too short for the prompt's second half, and a blank line for
    // the label: each missing text falls back on its own.
    QStringList table;
    // With fifty-five entries, the 54th gives the title and the 55th the first half of the prompt.
    // The 56th is missing, so only the second half falls back on its English text.
    for (int n = 1; n <= 55; ++n)
        table << QStringLiteral("m%1").arg(n);
    ProgramState::instance().Translations = table;
    GetPasswordWindow partial(protectedNote(QStringLiteral("x"), QString()));
    EXPECT_EQ(partial.windowTitle(), QStringLiteral("Pinwell - m54"));
    EXPECT_EQ(partial.promptText()->text(),
              QStringLiteral("m55  Please type the password to open it."));

    // With the table emptied, every text falls back on its English default.
    ProgramState::instance().reset();
    GetPasswordWindow w(protectedNote(QStringLiteral("x"), QString()));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Pinwell - Protected Note"));
    EXPECT_EQ(w.promptText()->text(), QStringLiteral("This note is protected by a password.  "
                                                     "Please type the password to open it."));
    // Only that none of the three buttons is left blank after trimming is checked; their English
    // wording is not.
    for (const QAbstractButton* b : {static_cast<QAbstractButton*>(w.okButton()),
                                     static_cast<QAbstractButton*>(w.cancelButton()),
                                     static_cast<QAbstractButton*>(w.hintButton())})
        EXPECT_FALSE(b->text().trimmed().isEmpty()) << b->objectName().toStdString();
    EXPECT_FALSE(w.passwordLabel()->text().isEmpty());
}

// One OK case: the stored and typed passwords, both as UTF-8, and the expected answer, 1 for a
// match and 0 otherwise.
struct OkCase
{
    const char* what;
    const char* stored;
    const char* typed;
    int answer;
};

class GetPasswordOkTest : public GetPasswordTest, public ::testing::WithParamInterface<OkCase>
{
};

// GoogleTest finds this printer by argument-dependent lookup and uses it to name a failing case by
// its description instead of its raw bytes.
void PrintTo(const OkCase& c, std::ostream* os)
{
    *os << c.what;
}

// The drive clicks OK exactly once and the window must answer. The single click and the empty
// shown list show that a wrong password also closes at once with 0, with no message box and no
// second try.
TEST_P(GetPasswordOkTest, AnswersAndClosesAtTheFirstTry)
{
    const OkCase& c = GetParam();
    QWidget noteWindow;
    int clicks = 0;
    const int answer = run(protectedNote(QString::fromUtf8(c.stored), QStringLiteral("hint")),
                           &noteWindow, [&](GetPasswordWindow* w) {
                               type(w->passwordEntry(), QString::fromUtf8(c.typed));
                               QTest::mouseClick(w->okButton(), Qt::LeftButton);
                               ++clicks;
                           });
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(shown.empty());
}

// Traced: "sECRET" against "Secret" answers 1, so the match ignores case, and non-ASCII letters
// follow the same rule. "Secret  " answers 1, so trailing blanks are dropped, while "Secrets"
// answers 0. In the last case 23 characters are typed, and the entry keeps the first 20, which
// equal the stored password.
const OkCase okCases[] = {
    {"right password", "Secret", "Secret", 1},
    {"right password in another case", "Secret", "sECRET", 1},
    {"right password with trailing blanks", "Secret", "Secret  ", 1},
    {"non-ASCII password in another case", "Mot-Été", "mot-été", 1},
    {"wrong password closes with 0", "Secret", "Secrets", 0},
    {"empty entry on a protected note", "Secret", "", 0},
    // The entry takes 20 characters, like the one the password was set in.
    {"typing stops at the field's width", "abcdefghijklmnopqrst", "abcdefghijklmnopqrstuvw", 1},
};

INSTANTIATE_TEST_SUITE_P(GetPassword, GetPasswordOkTest, ::testing::ValuesIn(okCases));

// "PW" against "pw" shows that Return takes the same path as OK, case-insensitive match included.
TEST_F(GetPasswordTest, EnterInTheEntryMeansOk)
{
    QWidget noteWindow;
    const int answer =
        run(protectedNote(QStringLiteral("pw"), QString()), &noteWindow, [](GetPasswordWindow* w) {
            QTest::keyClicks(w->passwordEntry(), QStringLiteral("PW"));
            QTest::keyClick(w->passwordEntry(), Qt::Key_Return);
        });
    EXPECT_EQ(answer, 1);
}

TEST_F(GetPasswordTest, CancelAndEscapeAnswerZeroEvenWithTheRightPassword)
{
    // One note window serves both runs. It is never destroyed, so each run ends through the
    // answer.
    QWidget noteWindow;
    EXPECT_EQ(run(protectedNote(QStringLiteral("pw"), QString()), &noteWindow,
                  [](GetPasswordWindow* w) {
                      QTest::keyClicks(w->passwordEntry(), QStringLiteral("pw"));
                      QTest::mouseClick(w->cancelButton(), Qt::LeftButton);
                  }),
              0);
    EXPECT_EQ(run(protectedNote(QStringLiteral("pw"), QString()), &noteWindow,
                  [](GetPasswordWindow* w) {
                      QTest::keyClicks(w->passwordEntry(), QStringLiteral("pw"));
                      QTest::keyClick(w->passwordEntry(), Qt::Key_Escape);
                  }),
              0);
}

TEST_F(GetPasswordTest, HintShowsTheStoredHintAndKeepsTheWindowOpen)
{
    QWidget noteWindow;
    // The stored hint has trailing blanks; the box shows it trimmed after "Hint: ".
    const int answer = run(protectedNote(QStringLiteral("pw"), QStringLiteral("my cat's name   ")),
                           &noteWindow, [&](GetPasswordWindow* w) {
                               QTest::keyClicks(w->passwordEntry(), QStringLiteral("p"));
                               // RecordingDialogs answers the hint box at once, so the drive
                               // carries on with the window still open.
                               QTest::mouseClick(w->hintButton(), Qt::LeftButton);
                               EXPECT_TRUE(w->isVisible());
                               EXPECT_EQ(w->passwordEntry()->text(), QStringLiteral("p"));
                               // Asking for the hint does not use up the try.
                               QTest::keyClicks(w->passwordEntry(), QStringLiteral("w"));
                               QTest::mouseClick(w->okButton(), Qt::LeftButton);
                           });
    EXPECT_EQ(answer, 1);
    // Exactly one box is shown, the hint; OK with the right password shows none.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QStringLiteral("Hint: my cat's name"));
    EXPECT_EQ(shown[0].caption, QStringLiteral("Hint"));
    EXPECT_EQ(shown[0].icon, platform::Dialogs::Icon::Information);
    EXPECT_EQ(shown[0].buttons, int(platform::Dialogs::Ok));
}

TEST_F(GetPasswordTest, EmptyHintShowsHintAlone)
{
    // A hint made only of blanks trims to nothing, leaving "Hint: " with nothing after it.
    GetPasswordWindow w(protectedNote(QStringLiteral("pw"), QStringLiteral("    ")));
    // Shown directly, without GetPassword, so no answer callback is involved; only the Hint button
    // is exercised.
    w.show();
    QTest::mouseClick(w.hintButton(), Qt::LeftButton);
    // A second click shows a second box, so the hint can be asked for any number of times.
    QTest::mouseClick(w.hintButton(), Qt::LeftButton);
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, QStringLiteral("Hint: "));
    EXPECT_EQ(shown[1].text, QStringLiteral("Hint: "));
}

TEST_F(GetPasswordTest, NoteWindowClosedWhileAskingTakesThePromptWithIt)
{
    // Allocated on the heap because the drive deletes it; guard turns null once it is gone.
    auto* noteWindow = new QWidget;
    QPointer<QWidget> guard = noteWindow;
    const int answer =
        run(protectedNote(QStringLiteral("pw"), QString()), noteWindow, [&](GetPasswordWindow* w) {
            QTest::keyClicks(w->passwordEntry(), QStringLiteral("pw"));
            // The prompt is a child of the note window, so it goes with it. The destroyed signal
            // then quits run's loop before any answer arrives.
            delete noteWindow; // a close-down reaches the note
        });
    EXPECT_EQ(answer, -1); // nobody is left to answer
    EXPECT_TRUE(guard.isNull());
}

} // namespace
