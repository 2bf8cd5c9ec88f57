#include "AppDelegate.h"

#include "AppStartup.h"
#include "LaunchArguments.h"
#include "LoginItemController.h"
#include "VelmoAppLink.h"

#include "common/LaunchMarker.h"
#include "platform/Clock.h"
#include "store/AppStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace velmo {

namespace {

// The store banks a running task's time this often.
constexpr double checkpointInterval = 5;

} // namespace

AppDelegate::AppDelegate(AppCoordinator::Factories factories, QObject* parent)
    : QObject(parent)
    , m_factories(std::move(factories))
{
    connect(this, &AppDelegate::terminationAllowed, this, [this] {
        if (m_terminationDeferred) {
            m_terminationDeferred = false;
            terminate();
        }
    });
}

AppDelegate::~AppDelegate()
{
    // The coordinator holds the store by reference.
    m_coordinator.reset();
    m_store.reset();
}

void AppDelegate::finishLaunching(const LaunchArguments& arguments)
{
    if (m_coordinator)
        return;
    const bool isolated = arguments.isolated();
    m_store = std::make_unique<AppStore>(arguments.dataDirectory.value_or(QString()), Clock::system().callback(),
                                         checkpointInterval);
    // Encoding and writing a large workspace would hold up the interface: saves are written
    // on a thread of their own.
    m_store->setWritesInBackground(true);
    if (m_store->isReadingRest())
        connect(m_store.get(), &AppStore::workspaceRead, this, [] { LaunchMarker::write("loaded"); });
    else
        LaunchMarker::write("loaded");
    const bool allowsLogin = AppStartup::allowsLoginRegistration(QCoreApplication::applicationFilePath(), isolated);
    // The Quit command is the user's own request, told apart from the session's end (a Quit
    // event as well): it may wait for work with a countdown. Queued, so that the menu it came
    // from has closed first.
    AppCoordinator::Environment environment = AppCoordinator::Environment::system();
    environment.requestQuit = [self = QPointer(this)] {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self)
                    self->requestTermination(QuitRequest::user);
            },
            Qt::QueuedConnection);
    };
    m_coordinator = std::make_unique<AppCoordinator>(*m_store,
                                                     AppCoordinator::Options{.allowsLoginRegistration = allowsLogin,
                                                                             .allowsCalendarConnection = !isolated,
                                                                             .isIsolated = isolated},
                                                     m_factories, std::move(environment));
    m_coordinator->launch(!arguments.atLogin);
    if (m_pendingCloudLink) {
        m_pendingCloudLink = false;
        m_coordinator->openLink(m_pendingLink);
    }
}

void AppDelegate::openLinks(const QStringList& links)
{
    for (const QString& link : links) {
        const QUrl url(link, QUrl::StrictMode);
        if (!VelmoAppLink::isCloudSetup(url))
            continue;
        if (m_coordinator) {
            m_coordinator->openLink(url);
        } else {
            m_pendingCloudLink = true;
            m_pendingLink = url;
        }
        return;
    }
}

void AppDelegate::becameActive()
{
    // Before the guide is finished the login item is left alone.
    if (m_coordinator && m_store->settings().current().onboardingVersion != 0)
        m_coordinator->loginItem().refresh();
}

void AppDelegate::reopen()
{
    if (m_coordinator)
        m_coordinator->reopen();
}

AppDelegate::TerminateReply AppDelegate::shouldTerminate(QuitRequest request)
{
    if (!m_coordinator)
        return TerminateReply::now;
    // Asked again while waiting, the features answer again but nobody waits twice.
    const bool alreadyWaiting = m_waitingToQuit;
    QPointer self(this);
    const auto done = [self, alreadyWaiting] {
        if (!self || alreadyWaiting)
            return;
        // Answered from the event loop, also when the work was already done: the reply
        // "later" is always given first.
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                self->m_waitingToQuit = false;
                Q_EMIT self->terminationAllowed();
            },
            Qt::QueuedConnection);
    };
    switch (m_coordinator->prepareToQuit(request, done)) {
    case QuitReadiness::now: return TerminateReply::now;
    case QuitReadiness::refused: return TerminateReply::cancel;
    case QuitReadiness::later: m_waitingToQuit = true; return TerminateReply::later;
    }
    return TerminateReply::now;
}

bool AppDelegate::commitData()
{
    return !m_coordinator || m_coordinator->saveForSessionEnd();
}

void AppDelegate::willTerminate()
{
    if (m_willTerminateDone)
        return;
    m_willTerminateDone = true;
    if (m_coordinator)
        m_coordinator->shutdown();
}

void AppDelegate::requestTermination(QuitRequest request)
{
    if (m_willTerminateDone)
        return;
    if (m_terminationDeferred) {
        if (request == QuitRequest::system && !m_hurried) {
            // Asked again as the system asks, the features stop what still runs; the first
            // wait goes on and ends the quit.
            shouldTerminate(QuitRequest::system);
            hurry();
        }
        return;
    }
    switch (shouldTerminate(request)) {
    case TerminateReply::now: terminate(); break;
    case TerminateReply::later:
        m_terminationDeferred = true;
        if (request == QuitRequest::system)
            hurry();
        break;
    case TerminateReply::cancel: break;
    }
}

void AppDelegate::hurry()
{
    if (m_hurried)
        return;
    m_hurried = true;
    // Whatever still runs at the limit is left as a kill would leave it: every file Velmo
    // writes is replaced whole or kept, and a take keeps all but its last seconds. The
    // workspace is still saved on the way out.
    QTimer::singleShot(systemQuitLimitMs, this, [this] {
        if (!m_terminationDeferred)
            return;
        m_terminationDeferred = false;
        terminate();
    });
}

void AppDelegate::terminate()
{
    willTerminate();
    Q_EMIT terminated();
}

} // namespace velmo

#include "moc_AppDelegate.cpp"
