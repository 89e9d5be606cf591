#pragma once

#include <QObject>

class QSocketNotifier;

namespace pinwell::platform {

// Turns SIGTERM, SIGHUP and SIGINT (the session ending, the terminal going
// away, a kill) into a Qt signal on the main thread, so the program can save
// and end in good order instead of dying mid-write.
//
// A termination is not a request the program may turn down: once the
// handlers of terminationRequested have run (they save, or write rescue
// files), every event loop of the main thread is told to end, so the process
// ends even when a window refused to close or a message waits for its OK. In
// case something still holds it up, the process ends by itself shortly after.
class TerminationWatcher : public QObject
{
    Q_OBJECT
public:
    explicit TerminationWatcher(QObject* parent = nullptr);
    ~TerminationWatcher() override;

    // How long the process may take to come to its end after the handlers ran.
    static constexpr int GraceMs = 15000;

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    void readSignal();
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace pinwell::platform
