#pragma once

#include <QObject>

class QSocketNotifier;

namespace velmo {

// Turns SIGTERM and SIGINT into a Qt signal on the main thread. The handler only writes a
// byte to a socket pair (all a signal handler may safely do); the event loop reads it and
// emits quitRequested, so the quit goes through the application's own termination path.
// One watcher at a time; the default handlers come back when it is destroyed.
class QuitSignalWatcher : public QObject {
    Q_OBJECT

public:
    explicit QuitSignalWatcher(QObject* parent = nullptr);
    ~QuitSignalWatcher() override;

Q_SIGNALS:
    void quitRequested(int signal);

private:
    void readSignals();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace velmo
