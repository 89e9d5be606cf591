/*
 * Shows an always-on-top About box that is built once, at construction. A header holds the program
 * picture, its name, credits and a web-site link. Below it, group boxes hold the translation
 * notice, the data directory with its note count, and the last synchronisation line. The count and
 * sync texts are worked out only when the window is made and do not refresh. A one-second timer
 * calls tick, which accepts the dialog on the LastTick-th call, and runAboutScreen centres a
 * parentless box on the primary screen before running it with exec.
 */
#include "options/widgets/AboutScreen.h"

#include "core/ProgramState.h"
#include "options/AboutText.h"
#include "platform/store/StoreError.h"
#include "platform/widgets/DesktopServices.h"
#include "platform/widgets/Pictures.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace pinwell::options {

namespace {
constexpr const char* MakerPage = "https://pinwell.example.org/";

// Plain text, so a directory path or error text holding '<' or '&' shows as written instead of
// being read as markup.
QLabel* plain(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}
} // namespace

AboutScreen::AboutScreen(platform::SettingsStore& settings, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutScreen"));
    setWindowTitle(TranslateOr(1, "About") + QStringLiteral(" Pinwell"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    auto* picture = new QLabel(this);
    picture->setPixmap(platform::picture(QStringLiteral("jotbox.ico")).pixmap(48, 48));
    auto* name = plain(QStringLiteral("Pinwell"), this);
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    name->setFont(big);
    auto* version = plain(QStringLiteral("Version 5.03"), this);
    auto* credit =
        plain(TranslateOr(2, "Written by") + QStringLiteral(" the Pinwell developers."), this);
    auto* credit2 = plain(QStringLiteral("Built with Qt and SQLCipher."), this);
    auto* link = new QLabel(this);
    link->setObjectName(QStringLiteral("makerLink"));
    // This label is left to detect rich text so the anchor works; the visible text is HTML-escaped
    // so a translation cannot add markup.
    link->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                      .arg(QString::fromLatin1(MakerPage),
                           TranslateOr(3, "Visit our web site").toHtmlEscaped()));
    link->setCursor(Qt::PointingHandCursor);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // linkActivated fires only because of the interaction flags set above; the address is handed
    // to the desktop services instead of being opened by the label.
    connect(link, &QLabel::linkActivated, this,
            [](const QString& url) { platform::DesktopServices::instance().openUrl(QUrl(url)); });

    auto* head = new QHBoxLayout;
    head->addWidget(picture, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{name, version, credit, credit2, link})
        texts->addWidget(w);
    head->addLayout(texts, 1);

    auto* translation = new QGroupBox(QStringLiteral(" International Translation "), this);
    auto* translationText =
        plain(QStringLiteral("Pinwell is currently in English, French, Spanish, Portuguese, "
                             "Dutch and Italian.   Please contact me if you can help translate "
                             "it to any other language."),
              translation);
    translationText->setWordWrap(true);
    (new QVBoxLayout(translation))->addWidget(translationText);

    const ProgramState& state = ProgramState::instance();
    auto* dataGroup = new QGroupBox(QStringLiteral(" Data Directory "), this);
    const QFileInfo dir(state.DataDirectory);
    // canonicalFilePath is empty for a path that does not exist, so the absolute path is shown in
    // its place.
    const QString longForm =
        dir.canonicalFilePath().isEmpty() ? dir.absoluteFilePath() : dir.canonicalFilePath();
    m_directory = plain(QDir::toNativeSeparators(longForm), dataGroup);
    m_directory->setTextInteractionFlags(Qt::TextSelectableByMouse);
    qint64 count = 0;
    // On an error, the line shows the store's error text where the number would be.
    const int rc = countAllNotes(state.DataDirectory, count);
    m_count = plain(QStringLiteral("Total Notes: ") +
                        (rc == store::NoError ? QString::number(count) : store::storeErrorText(rc)),
                    dataGroup);
    auto* dataBox = new QVBoxLayout(dataGroup);
    dataBox->addWidget(m_directory);
    dataBox->addWidget(m_count);

    auto* sync = new QGroupBox(QStringLiteral(" Last FTP Synchronization "), this);
    m_sync = plain(aboutSyncLine(settings, state.SyncFailed), sync);
    (new QVBoxLayout(sync))->addWidget(m_sync);

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(translation);
    layout->addWidget(dataGroup);
    layout->addWidget(sync);
    layout->addWidget(buttons);
    ok->setFocus();
    // The window is at least sixty widths of the letter x in its own font.
    setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 60);

    // The timer is parented to the dialog, so it is deleted with it.
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &AboutScreen::tick);
    m_timer->start();
}

QString AboutScreen::directoryLine() const
{
    return m_directory->text();
}
QString AboutScreen::countLine() const
{
    return m_count->text();
}
QString AboutScreen::syncLine() const
{
    return m_sync->text();
}

void AboutScreen::tick()
{
    // The counter rises before the test, so the thirtieth tick, about thirty seconds in, closes
    // the box. Stopping first keeps later ticks from calling accept again.
    if (++m_ticks >= LastTick) {
        m_timer->stop();
        accept();
    }
}

void runAboutScreen(platform::SettingsStore& settings, QWidget* parent)
{
    // The dialog is built on the stack, and exec blocks until OK is pressed or the timer accepts
    // the dialog.
    AboutScreen window(settings, parent);
    // Started from the tray there is no window to centre on: use the screen.
    if (!parent) {
        // adjustSize runs first so rect() has the final size. Moving by the difference of the
        // centres then puts the dialog's centre on that of the screen's available area; with no
        // primary screen, the dialog stays where Qt places it.
        window.adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            window.move(screen->availableGeometry().center() - window.rect().center());
    }
    window.exec();
}

} // namespace pinwell::options
