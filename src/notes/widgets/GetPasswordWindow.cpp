#include "notes/widgets/GetPasswordWindow.h"

#include "core/ProgramState.h"
#include "core/Tables.h"
#include "notes/NotePassword.h"
#include "platform/Dialogs.h"
#include "platform/widgets/DialogUnits.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace pinwell::notes {

namespace {

QString withoutTrailingBlanks(QString s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    s.truncate(n);
    return s;
}

// The screen a window placed at `place` appears on: the one holding its
// middle, else the one it overlaps most; none when it is on no screen.
const QScreen* screenOf(const QRect& place)
{
    if (const QScreen* screen = QGuiApplication::screenAt(place.center()))
        return screen;
    const QScreen* best = nullptr;
    qint64 most = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->geometry().intersected(place);
        if (const qint64 area = qint64(common.width()) * common.height(); area > most) {
            most = area;
            best = screen;
        }
    }
    return best;
}

// Where the prompt of a note window goes: centred on the screen the note
// appears on, or for a note without a place of its own on the screen the
// window system gives a new window.
QPoint promptPosition(const QWidget& noteWindow, QSize promptSize)
{
    // A window that was never moved goes where the window system puts it.
    const QScreen* screen =
        noteWindow.testAttribute(Qt::WA_Moved) ? screenOf(noteWindow.geometry()) : nullptr;
    if (!screen)
        screen = noteWindow.screen();
    if (!screen)
        return {};
    QRect prompt(QPoint(), promptSize);
    prompt.moveCenter(screen->availableGeometry().center());
    return prompt.topLeft();
}

} // namespace

GetPasswordWindow::GetPasswordWindow(const Sticky& note, QWidget* parent)
    : QDialog(parent), m_password(note.STOREDID), m_hintText(note.STOREDHINT)
{
    setObjectName(QStringLiteral("GetPassword"));
    setWindowTitle(QStringLiteral("Pinwell - ") + TranslateOr(54, "Protected Note"));

    m_prompt =
        new QLabel(TranslateOr(55, "This note is protected by a password.") + QStringLiteral("  ") +
                       TranslateOr(56, "Please type the password to open it."),
                   this);
    m_prompt->setObjectName(QStringLiteral("PROMPT1"));
    m_prompt->setTextFormat(Qt::PlainText);
    m_prompt->setWordWrap(true);

    m_entry = new QLineEdit(this);
    m_entry->setObjectName(QStringLiteral("TRYPASSWORD"));
    m_entry->setMaxLength(PasswordLength);
    m_entry->setEchoMode(QLineEdit::Password);

    m_label = new QLabel(TranslateOr(58, "Password:"), this);
    m_label->setObjectName(QStringLiteral("STRING1"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setBuddy(m_entry);

    m_ok = new QPushButton(TranslateOr(4, "&OK"), this);
    m_ok->setObjectName(QStringLiteral("OK"));
    m_ok->setDefault(true); // Enter in the entry means OK
    m_cancel = new QPushButton(TranslateOr(5, "&Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("CANCEL"));
    m_cancel->setAutoDefault(false);
    m_hint = new QPushButton(TranslateOr(57, "Show Hint"), this);
    m_hint->setObjectName(QStringLiteral("HINT"));
    m_hint->setAutoDefault(false);

    connect(m_ok, &QPushButton::clicked, this, &GetPasswordWindow::tryPassword);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_hint, &QPushButton::clicked, this, &GetPasswordWindow::showHint);

    const platform::DialogUnits units(font());
    auto* entryRow = new QHBoxLayout;
    entryRow->addWidget(m_label);
    entryRow->addWidget(m_entry, 1);
    m_entry->setMinimumWidth(units.x(90));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_hint);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addLayout(entryRow);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // The width goes on the text, not the window: the window then follows
    // its layout alone.
    m_prompt->setMinimumWidth(units.x(180));

    m_entry->setFocus();
}

void GetPasswordWindow::tryPassword()
{
    done(passwordMatches(m_entry->text(), m_password) ? 1 : 0);
}

void GetPasswordWindow::showHint()
{
    platform::Dialogs::instance().messageBox(
        QStringLiteral("Hint: ") + withoutTrailingBlanks(m_hintText), QStringLiteral("Hint"),
        platform::Dialogs::Icon::Information, platform::Dialogs::Ok, platform::Dialogs::Ok);
}

GetPasswordWindow* GetPassword(const Sticky& note, QWidget& noteWindow,
                               std::function<void(int)> answered)
{
    auto* window = new GetPasswordWindow(note, &noteWindow);
    // The note window is not on the screen yet: left to itself the prompt
    // would centre on the note's unplaced corner.
    window->adjustSize();
    window->move(promptPosition(noteWindow, window->size()));
    QObject::connect(
        window, &QDialog::finished, &noteWindow,
        [window, answered = std::move(answered)](int result) {
            window->deleteLater();
            answered(result == 1 ? 1 : 0);
        },
        Qt::SingleShotConnection);
    window->open(); // modal to the note window only, and returns at once
    return window;
}

} // namespace pinwell::notes
