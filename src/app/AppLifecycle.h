#pragma once

#include <QObject>

#include <functional>

class QGuiApplication;
class QSessionManager;

namespace velmo {

class AppDelegate;
class QuitSignalWatcher;

// Brings the desktop's application events to the delegate. Every request to quit from
// outside goes through the delegate's termination request as a system request: SIGTERM,
// SIGINT or SIGHUP, or the session manager ending the session (the Quit command goes to the
// delegate as the user's request); the process exits only when the delegate says so. Becoming the active application refreshes
// the login item.
//
// The launch itself runs through `launch`: until it returns the event loop cannot run, and
// SIGTERM or SIGINT end the process at once instead of waiting for a long workspace load
// (nothing unsaved exists yet, and a workspace read halfway is never written back).
class AppLifecycle : public QObject {
    Q_OBJECT

public:
    AppLifecycle(QGuiApplication& app, AppDelegate& delegate, QObject* parent = nullptr);
    ~AppLifecycle() override;

    // Runs `startup` (loading the workspace, showing the first window) with quit signals
    // ending the process at once; afterwards they take the delegate's termination path.
    void launch(const std::function<void()>& startup);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void commitData(QSessionManager& manager);

    QGuiApplication& m_app;
    AppDelegate& m_delegate;
    QuitSignalWatcher* m_signals;
};

} // namespace velmo
