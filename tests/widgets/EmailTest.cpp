// A note handed to the mail client through the real xdg-email, with MAILER
// set to a script that records what it is given, and through stand-ins for
// xdg-email that fail in every way; the address window and its history; and
// the note window's E-mail command.
#include "NoteTestHelpers.h"
#include "WhenShown.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "mail/EmailHistory.h"
#include "mail/MailHandOff.h"
#include "mail/MailMessage.h"
#include "mail/widgets/GetEmailAddress.h"
#include "mail/widgets/SendNoteByMail.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/ScriptedDialogs.h"
#include "support/QtPrint.h"
#include "support/ScopedEnv.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace pinwell;
using namespace pinwell::mail;
using pinwell::testing::ScopedEnv;
using platform::testing::ScriptedDialogs;

using pinwell::testing::whenShown;

namespace {

// Holds the three fields that decode() takes out of one recorded mailto text, each already
// percent-decoded and read as UTF-8.
struct Decoded
{
    QString to, subject, body;
};

Decoded decode(const QByteArray& uri)
{
    const QByteArray rest = uri.mid(7);
    const qsizetype q = rest.indexOf('?');
    const qsizetype amp = rest.indexOf('&');
    const auto text = [](const QByteArray& b) {
        return QString::fromUtf8(QByteArray::fromPercentEncoding(b));
    };
    return {text(rest.left(q)), text(rest.mid(q + 9, amp - q - 9)), text(rest.mid(amp + 6))};
}

// Waits for the hand-off to end; false when it did not within 20 seconds.
bool waitFor(MailHandOff* handOff)
{
    // The QPointer becomes null once the hand-off object is deleted, and that is what counts as
    // success here, not the ended signal alone.
    QPointer<MailHandOff> h(handOff);
    QEventLoop loop;
    // Queued, so quit lands after exec() has started even if ended is emitted at once.
    QObject::connect(handOff, &MailHandOff::ended, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (h)
        loop.exec();
    // Runs pending deleteLater calls, so a hand-off that ended and asked to be deleted is really
    // gone before the pointer is tested. Without this, the function would return false after a
    // good run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !h;
}

// Each test gets a fresh temporary directory, scripted dialogs that record instead of showing, and
// a MAILER script that writes what it is given to the file named by recorded.
class EmailTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ProgramState& state = ProgramState::instance();
    ScriptedDialogs* dialogs = nullptr;
    QString recorded; // where the recording client writes the address
    // Holds the MAILER setting for the whole test; replaced through useMailer.
    std::unique_ptr<ScopedEnv> mailer;

    void SetUp() override
    {
        state.reset();
        state.DataDirectory = dir.path();
        state.EntryPer = QStringLiteral("TST");
        // The 300 translation entries read M1 to M300, so the titles and texts the tests compare
        // name the entry that was looked up.
        for (int n = 1; n <= 300; ++n)
            state.Translations << QStringLiteral("M%1").arg(n);
        dialogs = ScriptedDialogs::install();
        recorded = dir.filePath(QStringLiteral("recorded"));
        // printf '%s' writes the first argument exactly, with no newline added and no escapes
        // read. The path sits in single quotes, so it must not itself hold a single quote.
        useMailer(QStringLiteral("printf '%s' \"$1\" > '") + recorded + QStringLiteral("'\n"));
        clearEmailHistory(platform::SettingsStore::user());
    }
    void TearDown() override
    {
        // Note windows opened by a test are deleted here so none carries over into the next test.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<NoteWindow*>(w))
                delete w;
        // Puts back dialogs that only log, so the scripted ones installed in SetUp are not left
        // active for later tests.
        platform::Dialogs::install(std::make_unique<platform::LoggingDialogs>());
        state.reset();
    }

    // Writes an owner-only executable /bin/sh script into the temporary directory and returns its
    // path; a failed open is reported but does not stop the test.
    QString script(const QString& name, const QString& body)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("#!/bin/sh\n" + body).toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    void useMailer(const QString& body)
    {
        // The old setting is dropped before the new one is made. Otherwise the new one would be
        // made first and then the old one's destruction would act last on MAILER.
        mailer.reset();
        mailer =
            std::make_unique<ScopedEnv>("MAILER", QFile::encodeName(script("mailer.sh", body)));
    }
    // Returns what the client recorded and deletes the file, so the next send starts with no file;
    // empty when nothing was recorded.
    QByteArray takeRecorded()
    {
        QFile f(recorded);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray all = f.readAll();
        f.close();
        f.remove();
        return all;
    }
};

} // namespace

TEST_F(EmailTest, TheClientGetsEveryTextExactlyThroughTheRealXdgEmail)
{
    // Backslashes, quotes, shell expansions, mailto separators, percent signs, mixed line ends and
    // multi-byte text must each reach the client unchanged.
    const char* bodies[] = {
        "back\\slash \\\\ and \\c after",
        "\"double\" 'single' `tick`",
        "$(touch pwned) ${HOME} $HOME; | > <",
        "&attach=/etc/passwd ?cc=x #frag %41 %%",
        "line one\nline two\r\nline three",
        "汉字のテキスト",
        "emoji 🎉👍🏽",
    };
    for (const char* b : bodies) {
        SCOPED_TRACE(b);
        const QString body = QString::fromUtf8(b);
        ASSERT_TRUE(waitFor(SendNoteByMail(QStringLiteral("ann&bob?attach=x@example.org"),
                                           QStringLiteral("Ärger & \\c \"Sub\""), body)));
        const Decoded d = decode(takeRecorded());
        // The client is expected to see CRLF line ends. Every "\r\n" is first folded to "\n" and
        // then every "\n" is widened, so "a\nb\r\nc" becomes "a\r\nb\r\nc" and not
        // "a\r\nb\r\r\nc".
        QString expected = body;
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        expected.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        EXPECT_EQ(d.body, expected);
        EXPECT_EQ(d.to, QStringLiteral("ann&bob?attach=x@example.org"));
        EXPECT_EQ(d.subject, QStringLiteral("Ärger & \\c \"Sub\""));
    }
    // The $(touch pwned) body must not have been run by any shell along the way.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pwned"))));
    // A hand-off that works shows no message.
    EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(EmailTest, ALongTabIsCutAndThatIsSaidOnce)
{
    // Each 字 is three UTF-8 bytes and nine characters once percent-encoded, so a body this long
    // cannot fit whole under UriLimit.
    const QString body = QString::fromUtf8("字").repeated(BodyLength + 100);
    ASSERT_TRUE(waitFor(SendNoteByMail(QStringLiteral("a@example.org"), {}, body)));
    const QByteArray uri = takeRecorded();
    EXPECT_LT(uri.size(), UriLimit);
    const QString got = decode(uri).body;
    EXPECT_GT(got.size(), 10000);
    // What arrives must be an unbroken leading part of the body, with nothing put in its place.
    EXPECT_TRUE(body.startsWith(got));
    ASSERT_EQ(dialogs->calls().size(), 1u);
    EXPECT_EQ(dialogs->calls()[0].icon, platform::Dialogs::Icon::Information);
    EXPECT_EQ(dialogs->calls()[0].title, QStringLiteral("M199"));
}

TEST_F(EmailTest, EveryFailureIsOneMessage)
{
    // The xdg-email written here is found only because PATH is narrowed to this directory below.
    const QString fakes = dir.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(fakes));
    const auto fake = [&](const QString& body) {
        const QString path = fakes + QStringLiteral("/xdg-email");
        QFile::remove(path);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("#!/bin/sh\n" + body).toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    // The shared head of every failure text; each case adds its own ending.
    const QString failed = QStringLiteral("M200\n\nM14 ");
    struct Case
    {
        const char* name;
        QString script; // empty: no xdg-email at all
        QString text;
        QString caption;
    };
    const Case cases[] = {
        {"1", QStringLiteral("exit 1\n"), failed + "Invalid Message", "M199"},
        {"2", QStringLiteral("exit 2\n"), failed + "Attachment Not Found", "M199"},
        {"3", QStringLiteral("exit 3\n"), failed + "Login Failure - No default mail client?",
         "M199"},
        {"4", QStringLiteral("exit 4\n"), failed + "General Failure", "M199"},
        {"5", QStringLiteral("exit 5\n"), failed + "Access Denied", "M199"},
        {"9", QStringLiteral("exit 9\n"), failed + "Unknown MAPI error 9", "M199"},
        {"signal", QStringLiteral("kill -9 $$\n"), failed + "General Failure", "M199"},
        {"absent", QString(), "Default Mail Client Not Installed.", "MAPI Client M14"},
    };
    // Each case clears the recorded dialogs and removes the previous fake, so a case without a
    // script finds no xdg-email at all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->clear();
        QFile::remove(fakes + QStringLiteral("/xdg-email"));
        if (!c.script.isEmpty())
            fake(c.script);
        // Only the stand-in, or nothing, is found.
        const ScopedEnv path("PATH", QFile::encodeName(fakes));
        ASSERT_TRUE(waitFor(SendNoteByMail(QStringLiteral("a@example.org"), {}, {})));
        ASSERT_EQ(dialogs->calls().size(), 1u);
        EXPECT_EQ(platform::Dialogs::lineBreaks(dialogs->calls()[0].text), c.text);
        EXPECT_EQ(dialogs->calls()[0].title, c.caption);
        EXPECT_EQ(dialogs->calls()[0].icon, platform::Dialogs::Icon::Information);
    }

    // The real xdg-email with a client that fails.
    dialogs->clear();
    // PATH is back to normal here, so the real xdg-email runs and only the client behind MAILER
    // fails.
    useMailer(QStringLiteral("exit 1\n"));
    ASSERT_TRUE(waitFor(SendNoteByMail(QStringLiteral("a@example.org"), {}, {})));
    ASSERT_EQ(dialogs->calls().size(), 1u);
    EXPECT_EQ(platform::Dialogs::lineBreaks(dialogs->calls()[0].text), failed + "General Failure");
}

TEST_F(EmailTest, ASlowClientLeavesTheProgramWorking)
{
    // The client waits two seconds before recording, long enough to tell a blocking send from one
    // that returns at once.
    useMailer(QStringLiteral("sleep 2\nprintf '%s' \"$1\" > '") + recorded + QStringLiteral("'\n"));
    QElapsedTimer t;
    t.start();
    MailHandOff* handOff = SendNoteByMail(QStringLiteral("a@example.org"), {}, QStringLiteral("x"));
    // The send must hand back control well before the client's two seconds are over.
    EXPECT_LT(t.elapsed(), 1500);
    // Timers and input go on while the client is open.
    bool ticked = false;
    QTimer::singleShot(100, [&] { ticked = true; });
    QTest::qWait(300);
    EXPECT_TRUE(ticked);
    // Still empty because the client is still sleeping, which shows the send went on in the
    // background.
    EXPECT_TRUE(takeRecorded().isEmpty());
    ASSERT_TRUE(waitFor(handOff));
    EXPECT_EQ(decode(takeRecorded()).body, QStringLiteral("x"));
    EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(EmailTest, AddressWindowOffersTheHistoryAndKeepsIt)
{
    auto& store = platform::SettingsStore::user();
    // Slots 1 and 3 are filled and slot 2 is left empty; the window lists only the two filled
    // slots.
    settings::writeText(store, settings::emailAddress(1), QStringLiteral("zed@x"));
    settings::writeText(store, settings::emailAddress(3), QStringLiteral("Anna@x"));
    {
        GetEmailAddressWindow w;
        EXPECT_EQ(w.windowTitle(), QStringLiteral("M199"));
        EXPECT_EQ(w.addressBox()->count(), 2);
        // Anna@x comes first although it is stored in slot 3.
        EXPECT_EQ(w.addressBox()->itemText(0), QStringLiteral("Anna@x"));
        EXPECT_EQ(w.addressBox()->currentText(), QString());
        // Leading and trailing spaces are trimmed and the case is kept.
        w.addressBox()->setEditText(QStringLiteral("  ANNA@X "));
        w.okButton()->click();
        EXPECT_EQ(w.address(), QStringLiteral("ANNA@X"));
    }
    // The new entry matches Anna@x except for case and takes its place. Before, slot 1 held zed@x
    // and slot 3 held Anna@x; after, the history reads ANNA@X then zed@x, and slot 1 holds ANNA@X.
    EXPECT_EQ(readEmailHistory(store), (QStringList{"ANNA@X", "zed@x"}));
    EXPECT_EQ(settings::readText(store, settings::emailAddress(1)), QStringLiteral("ANNA@X"));

    // Cancel and a blank OK change nothing.
    whenShown<GetEmailAddressWindow>([](GetEmailAddressWindow* w) {
        w->addressBox()->setEditText(QStringLiteral("new@x"));
        w->cancelButton()->click();
    });
    EXPECT_EQ(GetEmailAddress(nullptr), QString());
    whenShown<GetEmailAddressWindow>([](GetEmailAddressWindow* w) { w->okButton()->click(); });
    EXPECT_EQ(GetEmailAddress(nullptr), QString());
    EXPECT_EQ(readEmailHistory(store), (QStringList{"ANNA@X", "zed@x"}));

    // Clear List empties the list and the window stays open.
    whenShown<GetEmailAddressWindow>([](GetEmailAddressWindow* w) {
        w->addressBox()->setEditText(QStringLiteral("typed@x"));
        w->clearButton()->click();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->addressBox()->count(), 0);
        // Clearing the list leaves the text being typed in place.
        EXPECT_EQ(w->addressBox()->currentText(), QStringLiteral("typed@x"));
        w->cancelButton()->click();
    });
    EXPECT_EQ(GetEmailAddress(nullptr), QString());
    EXPECT_TRUE(readEmailHistory(store).isEmpty());
}

TEST_F(EmailTest, NoteCommandAsksForAMissingAddressAndSendsTheCurrentTab)
{
    const QString key = pinwell::testing::storeNote(
        dir.path(), QByteArray("first tab\xFC\xFBOne\xFDsecond tab\xFC\xFBTwo\xFD"), 1, 3,
        [](Sticky& s) { s.SUBJECT = QStringLiteral("Clients"); });
    NoteWindow* w = pinwell::testing::openNoteWindow(key, QStringLiteral("0"));
    ASSERT_NE(w, nullptr);

    // Cancelled: nothing goes out, no address is kept.
    whenShown<GetEmailAddressWindow>([](GetEmailAddressWindow* a) { a->cancelButton()->click(); });
    // The note has no address yet, so the command opens the address window, which the action above
    // cancels.
    w->runCommand(notes::NoteCommand::Email);
    // A short wait, since a send would not have recorded yet when runCommand returns.
    QTest::qWait(300);
    EXPECT_FALSE(QFile::exists(recorded));

    whenShown<GetEmailAddressWindow>([](GetEmailAddressWindow* a) {
        a->addressBox()->setEditText(QStringLiteral("client@example.org"));
        a->okButton()->click();
    });
    // Only the edited text of the current tab is expected in the body, not the stored text or the
    // second tab.
    w->textBox()->setPlainText(QStringLiteral("first tab, edited"));
    w->runCommand(notes::NoteCommand::Email);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(recorded); }, 10000));
    // The shell creates the file on redirection before printf writes, so this short wait lets the
    // contents land before reading.
    QTest::qWait(100);
    const Decoded d = decode(takeRecorded());
    EXPECT_EQ(d.to, QStringLiteral("client@example.org"));
    EXPECT_EQ(d.subject, QStringLiteral("Clients"));
    EXPECT_EQ(d.body, QStringLiteral("first tab, edited"));
    // The address given is kept on the note record, which is why the next send does not ask.
    EXPECT_EQ(w->record().EMAIL, QStringLiteral("client@example.org"));

    // Now it has an address: no question.
    w->runCommand(notes::NoteCommand::Email);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(recorded); }, 10000));
    QTest::qWait(100);
    EXPECT_EQ(decode(takeRecorded()).to, QStringLiteral("client@example.org"));
    EXPECT_TRUE(dialogs->calls().empty());
}
