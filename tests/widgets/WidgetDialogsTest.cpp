// The windowed dialogs of the running program: the small text and choice
// windows, and what the file, font and colour dialogs hand back.
#include "core/widgets/WidgetDialogs.h"

#include "WhenShown.h"
#include "support/QtPrint.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace pinwell;
using namespace pinwell::platform;

using pinwell::testing::whenModal;

namespace {

// Shared by the text-window and position tests; maxLength 25 is what cuts the long name in the
// first test.
Dialogs::TextRequest tabNameRequest()
{
    Dialogs::TextRequest r;
    r.windowName = QStringLiteral("MainPropertiesTab");
    r.title = QStringLiteral("New Tab");
    r.prompt = QStringLiteral("Tab Name:");
    r.maxLength = 25;
    r.okText = QStringLiteral("OK");
    r.cancelText = QStringLiteral("Cancel");
    r.width = 215;
    r.height = 65;
    return r;
}

} // namespace

TEST(WidgetDialogsTest, TextWindowRefusesABlankNameAndCancelReturnsNothing)
{
    WidgetDialogs dialogs;
    QString title;
    bool stillOpenAfterBlankOk = false;
    // Set up before askText, which blocks in the modal window; whenModal's timer fires inside that
    // wait.
    whenModal([&](QWidget* w) {
        title = w->windowTitle();
        auto* entry = w->findChild<QLineEdit*>(QStringLiteral("entry"));
        auto* ok = w->findChild<QPushButton*>(QStringLiteral("ok"));
        // A name of spaces only: clicking OK must leave the window open.
        entry->setText(QStringLiteral("   "));
        ok->click();
        stillOpenAfterBlankOk = w->isVisible();
        // Longer than maxLength, so the result keeps its first 25 characters, "Ideas & plans: a
        // name lon".
        entry->setText(QStringLiteral("Ideas & plans: a name longer than the entry takes"));
        ok->click();
    });
    const auto name = dialogs.askText(tabNameRequest());
    EXPECT_EQ(title, QStringLiteral("New Tab"));
    EXPECT_TRUE(stillOpenAfterBlankOk);
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(*name, QStringLiteral("Ideas & plans: a name lon"));

    // Cancel gives no value even with text typed.
    whenModal([](QWidget* w) {
        w->findChild<QLineEdit*>(QStringLiteral("entry"))->setText(QStringLiteral("typed"));
        w->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    });
    EXPECT_FALSE(dialogs.askText(tabNameRequest()).has_value());
}

TEST(WidgetDialogsTest, ChoiceWindowAnswersWithThePressedButton)
{
    WidgetDialogs dialogs;
    Dialogs::ChoiceRequest r;
    r.windowName = QStringLiteral("DeleteNote");
    r.title = QStringLiteral("Confirm Delete");
    r.text = QStringLiteral("Are you sure?");
    r.picture = QStringLiteral("ctdel.ico");
    // Each label is paired with the number askChoice returns for it; buttons appear in the order
    // given, and cancelAnswer is what Escape returns.
    r.buttons = {{QStringLiteral("OK"), 1},
                 {QStringLiteral("Cancel"), 0},
                 {QStringLiteral("Delete Tab"), 2}};
    r.cancelAnswer = 0;

    QStringList shown;
    whenModal([&](QWidget* w) {
        for (QPushButton* b : w->findChildren<QPushButton*>())
            shown << b->text();
        // The button named answer2, labelled Delete Tab here, whose answer is 2.
        w->findChild<QPushButton*>(QStringLiteral("answer2"))->click();
    });
    EXPECT_EQ(dialogs.askChoice(r), 2);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel"),
                                  QStringLiteral("Delete Tab")}));

    // Escape closes the window without pressing a button, so askChoice returns cancelAnswer, 0.
    whenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_EQ(dialogs.askChoice(r), 0);
}

TEST(WidgetDialogsTest, FileColourAndFontDialogsHandBackOurForms)
{
    // Each name is followed by its patterns; "*.TXT" also gets its lower-case form "*.txt", while
    // "*.wav", already lower case, is not repeated.
    EXPECT_EQ(WidgetDialogs::qtFilter({{QStringLiteral("Text"), QStringLiteral("*.TXT")},
                                       {QStringLiteral("WAV Files"), QStringLiteral("*.wav")}}),
              QStringLiteral("Text (*.TXT *.txt);;WAV Files (*.wav)"));

    WidgetDialogs dialogs;
    QString fileTitle;
    whenModal([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(d, nullptr);
        fileTitle = d->windowTitle();
        d->reject();
    });
    Dialogs::FileRequest f;
    f.title = QStringLiteral("File to Save");
    f.filters = {{QStringLiteral("Text"), QStringLiteral("*.TXT")}};
    // A rejected file dialog gives an empty name.
    EXPECT_EQ(dialogs.saveFileName(f), QString());
    EXPECT_EQ(fileTitle, QStringLiteral("File to Save"));

    whenModal([](QWidget* w) {
        auto* d = qobject_cast<QColorDialog*>(w);
        ASSERT_NE(d, nullptr);
        d->setCurrentColor(QColor(255, 128, 1));
        d->accept();
    });
    // Red 255 is 0xFF, green 128 is 0x80 and blue 1 is 0x01, so the number is 0x0180FF.
    EXPECT_EQ(dialogs.chooseColor(0, QStringLiteral("Colour")), 0x0180FF); // red in the low byte

    whenModal([](QWidget* w) {
        auto* d = qobject_cast<QColorDialog*>(w);
        ASSERT_NE(d, nullptr);
        d->reject();
    });
    // Cancelling gives no value, whatever colour the dialog started from.
    EXPECT_FALSE(dialogs.chooseColor(0xFF, QStringLiteral("Colour")).has_value());

    // Which styles the font dialog offers depends on the fonts installed;
    // the size always comes back, the colour is handed through.
    whenModal([](QWidget* w) {
        auto* d = qobject_cast<QFontDialog*>(w);
        ASSERT_NE(d, nullptr);
        QFont font = d->currentFont();
        font.setPointSize(14);
        d->setCurrentFont(font);
        d->accept();
    });
    Dialogs::FontChoice start;
    start.size = 10;
    start.color = 0x123456;
    // The dialog never sets a colour, so start's 0x123456 comes back unchanged.
    const auto font = dialogs.chooseFont(start, QStringLiteral("Font"));
    ASSERT_TRUE(font.has_value());
    EXPECT_EQ(font->size, 14);
    EXPECT_EQ(font->color, 0x123456);

    // The style number: weight plus italic, underline and strike-out bits.
    Dialogs::FontChoice styled{QStringLiteral("Serif"), 12, 0xFF, 700 | 0x1000 | 0x4000};
    const QFont q = WidgetDialogs::toQFont(styled);
    EXPECT_EQ(q.weight(), QFont::Bold);
    EXPECT_TRUE(q.italic());
    EXPECT_FALSE(q.underline());
    EXPECT_TRUE(q.strikeOut());
    EXPECT_EQ(q.pointSize(), 12);
    // Converting back with the same colour gives a FontChoice equal to the one started from, so
    // name, size, colour and style survive the round trip.
    EXPECT_EQ(WidgetDialogs::fromQFont(q, 0xFF), styled);
}

TEST(WidgetDialogsTest, NamedTextAndChoiceWindowsOpenWhereTheyWereLastClosed)
{
    WidgetDialogs dialogs;
    Dialogs::ChoiceRequest choice;
    choice.windowName = QStringLiteral("DeleteNote");
    choice.title = QStringLiteral("Confirm Delete");
    choice.buttons = {{QStringLiteral("OK"), 1}};
    // Each named window with a call that opens it; the loop moves and closes it, opens it again
    // and checks where it reappears.
    const std::vector<std::pair<QString, std::function<void()>>> windows = {
        {QStringLiteral("MainPropertiesTab"), [&] { (void)dialogs.askText(tabNameRequest()); }},
        {QStringLiteral("DeleteNote"), [&] { (void)dialogs.askChoice(choice); }},
    };
    int shift = 0;
    for (const auto& [name, run] : windows) {
        SCOPED_TRACE(name.toStdString());
        // Different spots per window, (140,90) then (170,120), so one window reopening at the
        // other's place would show.
        const QPoint moved(140 + shift, 90 + shift);
        shift += 30;
        // Closing ends the wait, so the call returns and its result is thrown away.
        whenModal([moved](QWidget* w) {
            w->move(moved);
            w->close();
        });
        run();
        QPoint reopened;
        QString objectName;
        whenModal([&](QWidget* w) {
            reopened = w->pos();
            objectName = w->objectName();
            w->close();
        });
        run();
        // The window's object name is the windowName from its request.
        EXPECT_EQ(objectName, name);
        EXPECT_EQ(reopened, moved);
    }
}
