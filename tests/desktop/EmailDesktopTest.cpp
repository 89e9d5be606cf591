// The E-mail command of a real note: the mail client runs on its own, the
// note stays usable meanwhile, and a client still open when jotbox ends is
// left running and gets the whole message.
#include "DesktopHelpers.h"
#include "support/QtPrint.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pinwell;
using namespace pinwell::desktop;

namespace {
const QString Title = QStringLiteral("^Mail me$");
const QString AddressTitle = QStringLiteral("^Send by E-mail$");

QRect geometry(const QString& window)
{
    const QString out = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                                        QStringLiteral("--shell"), window});
    const auto value = [&](const char* name) {
        const QRegularExpression re(QStringLiteral("^%1=(\\d+)$").arg(QLatin1String(name)),
                                    QRegularExpression::MultilineOption);
        return re.match(out).captured(1).toInt();
    };
    return {value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
}
} // namespace

TEST(EmailDesktopTest, ASlowMailClientLeavesTheNoteWorkingAndOutlivesJotbox)
{
    QTemporaryDir tmp;
    const QString uriFile = tmp.filePath(QStringLiteral("uri"));
    const QString mailer = tmp.filePath(QStringLiteral("mailer.sh"));
    {
        QFile f(mailer);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nsleep 4\nprintf '%s' \"$1\" > '%1'\n")
                    .arg(uriFile)
                    .toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    JotboxRun jotbox;
    jotbox.setEnvironment(QStringLiteral("MAILER"), mailer);
    // Without the toolbar the right button opens the note's menu.
    jotbox.setSetting(QStringLiteral("HideToolbar"), QStringLiteral("1"));
    const QString key = jotbox.addNote(QStringLiteral("Mail me"), "Mail me\nsecond line");
    ASSERT_FALSE(key.isEmpty());
    ASSERT_TRUE(jotbox.start({key}));
    ASSERT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: note shown ") + key))
        << jotbox.output();
    ASSERT_TRUE(waitUntil([] { return visibleWindows(Title).size() == 1; }));
    const QString note = visibleWindows(Title).value(0);
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), note});

    // Menu: New note, Delete, Filed, Copy, Append, Reload, Save as text,
    // then E-mail.
    click(geometry(note).center(), 3);
    QElapsedTimer pause;
    pause.start();
    while (pause.elapsed() < 500)
        waitUntil([] { return false; }, 100);
    for (int i = 0; i < 8; ++i)
        pressKeys(QStringLiteral("Down"));
    pressKeys(QStringLiteral("Return"));

    // The note has no address: it is asked for.
    ASSERT_TRUE(waitUntil([] { return visibleWindows(AddressTitle).size() == 1; }))
        << jotbox.output();
    run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("ann@example.org")});
    pressKeys(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([] { return visibleWindows(AddressTitle).isEmpty(); }));

    // The client sleeps; the note still answers: it closes, and jotbox ends
    // without waiting for the client.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), note});
    pressKeys(QStringLiteral("ctrl+w"));
    ASSERT_TRUE(jotbox.waitForCleanExit(3000)) << jotbox.output();
    EXPECT_FALSE(QFile::exists(uriFile));

    // The client was not killed: it finishes with the whole message.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(uriFile); }, 15000));
    waitUntil([] { return false; }, 200);
    QFile f(uriFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray uri = f.readAll();
    EXPECT_TRUE(uri.startsWith("mailto:ann%40example.org?subject=")) << uri.constData();
    EXPECT_TRUE(uri.endsWith("&body=Mail%20me%0D%0Asecond%20line")) << uri.constData();
}
