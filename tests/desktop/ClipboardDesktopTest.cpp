// The clipboard log in a real session: what xclip copies reaches the log
// file and the window Ctrl+Alt+P opens; the text on the clipboard at start,
// a private text and the window's own copy do not.
#include "DesktopHelpers.h"
#include "core/Tables.h"
#include "support/QtPrint.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <thread>

using namespace pinwell;
using namespace pinwell::desktop;

namespace {

void copyWithXclip(const QString& text)
{
    run(QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("printf '%s' \"$1\" | xclip -selection clipboard"),
         QStringLiteral("copy"), text});
}

QStringList logged(const QString& dataDirectory)
{
    QStringList out;
    std::thread([&] {
        Sticky5Table t(dataDirectory);
        if (t.open() != 0 || t.setToStart(Sticky5::LOG_KEY) != 0)
            return;
        while (t.next() == 0)
            out << t.rec.SORTFIELD;
        t.close();
    }).join();
    return out;
}

} // namespace

TEST(ClipboardDesktopTest, CopiesReachTheLogAndTheWindowButNotWhatIsPrivateOrOurOwn)
{
    JotboxRun jotbox;
    jotbox.setSetting(QStringLiteral("ClipboardFilter0"), QStringLiteral("secret"));
    copyWithXclip(QStringLiteral("on the clipboard before start"));
    ASSERT_TRUE(jotbox.start());
    ASSERT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: running"))) << jotbox.output();
    const QString data = jotbox.dataDirectory();

    copyWithXclip(QStringLiteral("first copy"));
    ASSERT_TRUE(waitUntil([&] { return logged(data).size() == 1; })) << jotbox.output();
    copyWithXclip(QStringLiteral("my SECRET code"));
    // A text offered as a password manager offers it.
    QProcess secret;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), sessionDisplay());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    secret.setProcessEnvironment(env);
    secret.start(QStringLiteral(PINWELL_BUILD_DIR "/tests/secretcopy"),
                 {QStringLiteral("hunter2"), QStringLiteral("3")});
    ASSERT_TRUE(secret.waitForStarted());
    EXPECT_TRUE(waitUntil([] {
        return run(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                             QStringLiteral("clipboard")}) ==
               QStringLiteral("hunter2");
    }));
    copyWithXclip(QStringLiteral("second copy"));
    secret.waitForFinished(10000);
    ASSERT_TRUE(waitUntil([&] { return logged(data).size() == 2; })) << jotbox.output();
    EXPECT_EQ(logged(data), (QStringList{"second copy", "first copy"}));

    pressKeys(QStringLiteral("ctrl+alt+p"));
    ASSERT_TRUE(waitUntil([] {
        return visibleWindows(QStringLiteral("^Clipboard Manager$")).size() == 1;
    })) << jotbox.output();
    // The newest entry is chosen, and stays chosen when the list reloads;
    // from the list, Ctrl+C puts it back.
    const QString window = visibleWindows(QStringLiteral("^Clipboard Manager$")).value(0);
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    copyWithXclip(QStringLiteral("x")); // something else on the clipboard first
    ASSERT_TRUE(waitUntil([&] { return logged(data).size() == 3; })) << jotbox.output();
    pressKeys(QStringLiteral("Tab"));
    pressKeys(QStringLiteral("ctrl+c"));
    EXPECT_TRUE(waitUntil([] {
        return run(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                             QStringLiteral("clipboard")}) ==
               QStringLiteral("second copy");
    }));
    EXPECT_TRUE(jotbox.terminate());
    EXPECT_EQ(logged(data).size(), 3);
}
