#pragma once

#include <QObject>

class QSocketNotifier;

namespace pinwell::platform {

// Turns SIGTERM, SIGHUP and SIGINT (the session ending, the terminal going
// away, a kill) into a Qt signal on the main thread, so the program can save
// and end in good order instead of dying mid-write.
class TerminationWatcher : public QObject {
    Q_OBJECT
public:
    explicit TerminationWatcher(QObject* parent = nullptr);
    ~TerminationWatcher() override;

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    void readSignal();
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace pinwell::platform
