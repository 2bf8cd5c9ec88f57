#pragma once

#include <QObject>

class QSocketNotifier;

namespace velmo {

// Turns SIGTERM, SIGINT and SIGHUP (unless Velmo was started with hang-ups ignored) into a Qt
// signal on the main thread. The handler only writes a
// byte to a socket pair (all a signal handler may safely do); the event loop reads it and
// emits quitRequested, so the quit goes through the application's own termination path.
// One watcher at a time; the default handlers come back when it is destroyed.
//
// While the application starts (the workspace loading, the first window being built) the
// event loop does not run and could not read the byte for as long as that takes. Nothing
// exists then that is not already on disk, and a workspace still loading must never be
// written back half-read, so between startupBegan and startupFinished the handler itself
// ends the process at once with status 0: every file Velmo writes replaces its target by a
// rename, so the files on disk are whole whatever moment the signal comes.
class QuitSignalWatcher : public QObject {
    Q_OBJECT

public:
    explicit QuitSignalWatcher(QObject* parent = nullptr);
    ~QuitSignalWatcher() override;

    // Quit signals end the process at once until startupFinished. Needs no watcher yet, so
    // that main can call it before the application object exists.
    static void startupBegan();
    // From now on a quit signal goes through the event loop and the application's quit path.
    static void startupFinished();
    static bool isStarting();

Q_SIGNALS:
    void quitRequested(int signal);

private:
    void readSignals();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace velmo
