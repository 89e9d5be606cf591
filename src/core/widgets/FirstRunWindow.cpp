/*
 * Shows two entries filled from ProgramState's EntryPer and UserName, trimmed. Only OK writes the
 * trimmed entries to the settings store as UserID and UserName before closing; Cancel writes
 * nothing. The store is held by reference, so it must outlive the window.
 */
#include "core/widgets/FirstRunWindow.h"

#include "core/ProgramState.h"
#include "core/Settings.h"
#include "platform/settings/SettingsStore.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pinwell {

FirstRunWindow::FirstRunWindow(platform::SettingsStore& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("UserOptions"));
    setWindowTitle(QStringLiteral("Pinwell - ") + TranslateOr(142, "Options"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    m_initials = new QLineEdit(this);
    m_initials->setObjectName(QStringLiteral("initials"));
    // The lengths are capped at 3 and 64; a longer filled-in value is cut to the cap when set.
    m_initials->setMaxLength(3);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("fullName"));
    m_name->setMaxLength(64);

    auto* identity = new QGroupBox(TranslateOr(149, " Identity "), this);
    auto* form = new QFormLayout(identity);
    form->addRow(TranslateOr(150, "Initials:"), m_initials);
    form->addRow(TranslateOr(168, "Full Name:"), m_name);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(TranslateOr(4, "&OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(TranslateOr(5, "&Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(identity);
    layout->addWidget(buttons);

    const ProgramState& state = ProgramState::instance();
    m_initials->setText(state.EntryPer.trimmed());
    m_name->setText(state.UserName.trimmed());
}

// Writes before QDialog::accept, so the settings are stored by the time exec returns Accepted.
void FirstRunWindow::accept()
{
    settings::writeText(m_settings, Setting::UserID, m_initials->text().trimmed());
    settings::writeText(m_settings, Setting::UserName, m_name->text().trimmed());
    QDialog::accept();
}

} // namespace pinwell
