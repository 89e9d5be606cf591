#pragma once

#include <QDialog>

class QLabel;
class QTimer;

namespace pinwell {
namespace platform {
class SettingsStore;
}

namespace options {

// The About box: the program and its version, where the data lives and how
// many notes it holds, and how synchronisation stands. It closes itself
// after thirty seconds.
class AboutScreen : public QDialog
{
    Q_OBJECT
public:
    static constexpr int LastTick = 30;

    explicit AboutScreen(platform::SettingsStore& settings, QWidget* parent = nullptr);

    QString directoryLine() const;
    QString countLine() const;
    QString syncLine() const;
    // One tick of the second timer; the thirtieth closes the window.
    void tick();
    int ticks() const { return m_ticks; }

private:
    QLabel* m_directory = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_sync = nullptr;
    QTimer* m_timer = nullptr;
    int m_ticks = 0;
};

void runAboutScreen(platform::SettingsStore& settings, QWidget* parent = nullptr);

} // namespace options
} // namespace pinwell
