/*
 * Asks for a mail address in an editable drop list filled from the saved history. On accept, done
 * saves the trimmed address as the latest entry, followed by the listed ones; the clear button
 * empties the saved history and the list but keeps what was typed. GetEmailAddress runs the window
 * modally at its remembered place and returns the address, or an empty string when cancelled.
 */
#include "mail/widgets/GetEmailAddress.h"

#include "core/ProgramState.h"
#include "mail/EmailHistory.h"
#include "platform/settings/SettingsStore.h"
#include "platform/widgets/DialogUnits.h"
#include "platform/widgets/WindowPositionStore.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace pinwell::mail {

namespace {
const QString WindowName = QStringLiteral("GetEmailAddress");
}

GetEmailAddressWindow::GetEmailAddressWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(WindowName);
    setWindowTitle(Translate(199));

    m_address = new QComboBox(this);
    m_address->setObjectName(QStringLiteral("USEEMAIL"));
    m_address->setEditable(true);
    // Typing adds no items, so the list shows only saved history; the new address is saved through
    // rememberEmail on accept.
    m_address->setInsertPolicy(QComboBox::NoInsert);
    m_address->lineEdit()->setMaxLength(EmailLength);
    m_address->addItems(readEmailHistory(platform::SettingsStore::user()));
    // Opens with an empty field rather than the first saved address.
    m_address->setCurrentIndex(-1);
    m_address->clearEditText();

    auto* prompt = new QLabel(Translate(125), this);
    prompt->setBuddy(m_address);

    m_ok = new QPushButton(Translate(4), this);
    m_ok->setObjectName(QStringLiteral("OK"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(Translate(5), this);
    m_cancel->setObjectName(QStringLiteral("CANCEL"));
    m_clear = new QPushButton(Translate(215), this);
    m_clear->setObjectName(QStringLiteral("CLEARLIST"));
    // Not auto-default, so Enter presses OK even while another button has the focus.
    for (QPushButton* b : {m_cancel, m_clear})
        b->setAutoDefault(false);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_clear, &QPushButton::clicked, this, &GetEmailAddressWindow::clearList);

    const platform::DialogUnits units(font());
    m_address->setMinimumWidth(units.x(160));
    auto* row = new QHBoxLayout;
    row->addWidget(prompt);
    row->addWidget(m_address, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_clear);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addStretch(1);
    layout->addLayout(buttons);

    m_address->setFocus();
}

QString GetEmailAddressWindow::address() const
{
    // Trimmed, then cut to EmailLength, as rememberEmail also does.
    return m_address->currentText().trimmed().left(EmailLength);
}

void GetEmailAddressWindow::clearList()
{
    clearEmailHistory(platform::SettingsStore::user());
    // The typed text is saved first because clear() also empties the edit field.
    const QString typed = m_address->currentText();
    m_address->clear();
    m_address->setEditText(typed);
    m_address->setFocus();
}

void GetEmailAddressWindow::done(int result)
{
    // Only acceptance saves; the listed addresses are passed in the list's sorted order.
    if (result == QDialog::Accepted) {
        QStringList listed;
        for (int i = 0; i < m_address->count(); ++i)
            listed << m_address->itemText(i);
        rememberEmail(platform::SettingsStore::user(), address(), listed);
    }
    QDialog::done(result);
}

QString GetEmailAddress(QWidget* parent)
{
    QPointer<GetEmailAddressWindow> window = new GetEmailAddressWindow(parent);
    // Modal to its parent when there is one, otherwise to the whole application.
    window->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    platform::WindowPositionStore positions;
    positions.fetch(WindowName, window);
    const int answer = window->exec();
    // The QPointer is null when the window was destroyed during exec.
    if (!window)
        return {}; // the parent went and took the window with it
    positions.update(WindowName, window);
    const QString address = answer == QDialog::Accepted ? window->address() : QString();
    // Deleted here so that it does not live on with a parent that stays open.
    delete window;
    return address;
}

} // namespace pinwell::mail
