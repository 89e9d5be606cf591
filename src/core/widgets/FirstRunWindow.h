#pragma once

#include <QDialog>

class QLineEdit;

namespace pinwell {
namespace platform {
class SettingsStore;
}

// Asks a new user for initials and full name, the two entries every note is
// keyed and signed with, and writes "UserID" and "UserName" on OK.
class FirstRunWindow : public QDialog
{
    Q_OBJECT
public:
    explicit FirstRunWindow(platform::SettingsStore& settings, QWidget* parent = nullptr);

    QLineEdit* initialsEntry() const { return m_initials; }
    QLineEdit* nameEntry() const { return m_name; }

    void accept() override;

private:
    platform::SettingsStore& m_settings;
    QLineEdit* m_initials;
    QLineEdit* m_name;
};

} // namespace pinwell
