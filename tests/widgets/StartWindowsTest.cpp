// The two small windows of the start: the error window and the first-run
// window.
#include "core/ProgramState.h"
#include "core/widgets/FirstRunWindow.h"
#include "core/widgets/GeneralErrorWindow.h"
#include "platform/settings/SettingsStore.h"
#include "support/QtPrint.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pinwell;

// The table holds four entries and the button is expected to read the fourth, "&Fine", so the
// first three only pad the list up to it.
TEST(GeneralErrorWindowTest, ShowsItsThreeTextsAndTheTranslatedOkButton)
{
    ProgramState::instance().reset();
    ProgramState::instance().Translations =
        QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"),
                    QStringLiteral("&Fine")};
    // The main text is passed with carriage returns and is expected back with newlines, so each
    // "\r" becomes "\n" in mainText().
    GeneralErrorWindow w(QStringLiteral("Line one.\r\rLine three."), QStringLiteral("Second"),
                         QStringLiteral("Title"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Title"));
    EXPECT_EQ(w.mainText(), QStringLiteral("Line one.\n\nLine three."));
    EXPECT_EQ(w.secondLine(), QStringLiteral("Second"));
    const auto buttons = w.findChildren<QPushButton*>();
    // A fatal check here keeps buttons[0] from being read when the window made no button at all.
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("&Fine"));

    // Without a language table the button still says OK.
    ProgramState::instance().reset();
    // After the reset the language table is empty, so the button falls back to the plain "&OK"
    // text.
    GeneralErrorWindow bare(QStringLiteral("x"), QString(), QStringLiteral("t"));
    EXPECT_EQ(bare.findChildren<QPushButton*>().at(0)->text(), QStringLiteral("&OK"));
}

TEST(GeneralErrorWindowTest, KeepsItsPlaceBetweenRuns)
{
    // This is the user store, not a temporary one, so the size written here stays in it after the
    // test.
    auto& settings = platform::SettingsStore::user();
    {
        GeneralErrorWindow w(QStringLiteral("x"), QString(), QStringLiteral("t"));
        w.setGeometry(40, 50, 700, 320);
        w.accept();
    }
    // The check runs after the block has closed, so the window has been both accepted and
    // destroyed before the stored width is read.
    EXPECT_EQ(
        settings.readInt(QStringLiteral("WindowSettings/GeneralError"), QStringLiteral("Width")),
        700);
    // A new window with the same section is expected to open at the stored 700 x 320; its position
    // is not checked.
    GeneralErrorWindow again(QStringLiteral("x"), QString(), QStringLiteral("t"));
    EXPECT_EQ(again.size(), QSize(700, 320));
}

TEST(FirstRunWindowTest, OkWritesInitialsAndNameCancelWritesNothing)
{
    QTemporaryDir dir;
    // A settings file in an empty temporary directory, so UserID starts unset and any value read
    // later was written by the window.
    platform::SettingsStore settings(dir.filePath(QStringLiteral("Pinwell.conf")));
    ProgramState::instance().reset();
    {
        FirstRunWindow w(settings);
        w.initialsEntry()->setText(QStringLiteral("JD"));
        w.nameEntry()->setText(QStringLiteral("Jane Doe"));
        // Cancel after typing: the empty UserID read below shows that reject writes nothing.
        w.reject();
    }
    EXPECT_EQ(settings.read(QString(), QStringLiteral("UserID")), QString());
    FirstRunWindow w(settings);
    EXPECT_EQ(w.initialsEntry()->maxLength(), 3);
    // With the limit of 3 the entry keeps " JD"; the stored UserID is expected without the space.
    w.initialsEntry()->setText(QStringLiteral(" JD "));
    w.nameEntry()->setText(QStringLiteral("Jane Doe"));
    w.accept();
    EXPECT_EQ(settings.read(QString(), QStringLiteral("UserID")), QStringLiteral("JD"));
    EXPECT_EQ(settings.read(QString(), QStringLiteral("UserName")), QStringLiteral("Jane Doe"));
}
