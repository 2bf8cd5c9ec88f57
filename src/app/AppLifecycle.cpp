#include "AppLifecycle.h"

#include "AppDelegate.h"

#include "platform/linux/QuitSignalWatcher.h"

#include <QEvent>
#include <QGuiApplication>
#include <QSessionManager>

namespace velmo {

AppLifecycle::AppLifecycle(QGuiApplication& app, AppDelegate& delegate, QObject* parent)
    : QObject(parent)
    , m_app(app)
    , m_delegate(delegate)
    , m_signals(new QuitSignalWatcher(this))
{
    // A signal comes from whoever ends Velmo (a logout, a shutdown, `kill`), and will not wait
    // long: the work in progress stops at once.
    connect(m_signals, &QuitSignalWatcher::quitRequested, &delegate,
            [&delegate] { delegate.requestTermination(QuitRequest::system); });
    // QCoreApplication::exit ends the loop without another quit request.
    connect(&delegate, &AppDelegate::terminated, this, [] { QCoreApplication::exit(0); });
    // Whatever ended the loop, the coordinator is shut down before the process exits.
    connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::willTerminate);
    connect(&app, &QGuiApplication::applicationStateChanged, &delegate, [&delegate](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            delegate.becameActive();
    });
#if QT_CONFIG(sessionmanager)
    connect(&app, &QGuiApplication::commitDataRequest, this, &AppLifecycle::commitData);
    // Velmo comes back at login through its autostart entry, which keeps the dashboard
    // hidden; a session restore would start it a second way and show it.
    connect(&app, &QGuiApplication::saveStateRequest, this,
            [](QSessionManager& manager) { manager.setRestartHint(QSessionManager::RestartNever); });
#endif
    app.installEventFilter(this);
}

AppLifecycle::~AppLifecycle()
{
    m_app.removeEventFilter(this);
}

void AppLifecycle::launch(const std::function<void()>& startup)
{
    QuitSignalWatcher::startupBegan();
    startup();
    QuitSignalWatcher::startupFinished();
}

bool AppLifecycle::eventFilter(QObject* watched, QEvent* event)
{
    // The session manager's "die" arrives as a Quit event to the application (the Quit command
    // goes to the delegate itself): the session is ending and will not wait. Holding the event
    // back leaves the decision to the delegate.
    if (watched == &m_app && event->type() == QEvent::Quit) {
        m_delegate.requestTermination(QuitRequest::system);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void AppLifecycle::commitData(QSessionManager& manager)
{
#if QT_CONFIG(sessionmanager)
    manager.setRestartHint(QSessionManager::RestartNever);
    // The session manager asks this before ending the session and also for a mere
    // checkpoint, so nothing quits here: the end itself arrives as a Quit event. What can
    // be refused is the end of the session while the Studio draft cannot be written.
    if (!m_delegate.commitData())
        manager.cancel();
#else
    Q_UNUSED(manager);
#endif
}

} // namespace velmo

#include "moc_AppLifecycle.cpp"
