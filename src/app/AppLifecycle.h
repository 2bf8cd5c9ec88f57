#pragma once

#include <QObject>

class QGuiApplication;
class QSessionManager;

namespace velmo {

class AppDelegate;
class QuitSignalWatcher;

// Brings the desktop's application events to the delegate. Every request to quit goes
// through the delegate's termination request, whatever its source: SIGTERM or SIGINT, the
// session manager ending the session, or QCoreApplication::quit from a command; the
// process exits only when the delegate says so. Becoming the active application refreshes
// the login item.
class AppLifecycle : public QObject {
    Q_OBJECT

public:
    AppLifecycle(QGuiApplication& app, AppDelegate& delegate, QObject* parent = nullptr);
    ~AppLifecycle() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void commitData(QSessionManager& manager);

    QGuiApplication& m_app;
    AppDelegate& m_delegate;
    QuitSignalWatcher* m_signals;
};

} // namespace velmo
