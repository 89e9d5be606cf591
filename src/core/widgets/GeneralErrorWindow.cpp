/*
 * Builds a modal warning window from the given texts. The main text passes through
 * Dialogs::lineBreaks, wraps and can be selected; the second line wraps in a smaller font. Both
 * are plain text, so markup shows as typed. The position is restored under "GeneralError" when the
 * window is built and saved in done(), which OK, Escape and the close box all pass through.
 */
#include "core/widgets/GeneralErrorWindow.h"

#include "core/ProgramState.h"
#include "platform/Dialogs.h"
#include "platform/widgets/DialogUnits.h"
#include "platform/widgets/WindowPositionStore.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace pinwell {

namespace {
const QString WindowName = QStringLiteral("GeneralError");
}

GeneralErrorWindow::GeneralErrorWindow(const QString& mainText, const QString& secondLine,
                                       const QString& title, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(WindowName);
    setWindowTitle(title);
    setModal(true);

    auto* picture = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize));
    picture->setAlignment(Qt::AlignTop);

    m_main = new QLabel(platform::Dialogs::lineBreaks(mainText), this);
    m_main->setWordWrap(true);
    m_main->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_main->setTextFormat(Qt::PlainText);

    m_second = new QLabel(secondLine, this);
    m_second->setTextFormat(Qt::PlainText);
    m_second->setWordWrap(true);
    // The second line uses Arial at 85% of the window font's point size.
    QFont small(QStringLiteral("Arial"));
    small.setPointSizeF(font().pointSizeF() * 0.85);
    m_second->setFont(small);

    QString ok = Translate(4);
    if (ok.trimmed().isEmpty())
        ok = QStringLiteral("&OK"); // a missing language file must not leave a blank button
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* okButton = buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    okButton->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(m_main, 1);
    texts->addWidget(m_second);
    auto* row = new QHBoxLayout;
    row->addWidget(picture);
    row->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row, 1);
    layout->addWidget(buttons);

    // The minimum of 296 by 122 dialog units is converted with the window's font, so a larger font
    // gives a larger minimum.
    const platform::DialogUnits units(font());
    setMinimumSize(units.size(296, 122));
    platform::WindowPositionStore().fetch(WindowName, this);
}

QString GeneralErrorWindow::mainText() const
{
    return m_main->text();
}

QString GeneralErrorWindow::secondLine() const
{
    return m_second->text();
}

// Saves the place before QDialog::done closes the window, whatever the result.
void GeneralErrorWindow::done(int result)
{
    platform::WindowPositionStore().update(WindowName, this);
    QDialog::done(result);
}

} // namespace pinwell
