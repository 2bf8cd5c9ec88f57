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
    m_coordinator = std::make_unique<AppCoordinator>(*m_store,
                                                     AppCoordinator::Options{.allowsLoginRegistration = allowsLogin,
                                                                             .allowsCalendarConnection = !isolated,
                                                                             .isIsolated = isolated},
                                                     m_factories);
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

AppDelegate::TerminateReply AppDelegate::shouldTerminate()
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
    switch (m_coordinator->prepareToQuit(done)) {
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

void AppDelegate::requestTermination()
{
    if (m_willTerminateDone || m_terminationDeferred)
        return;
    switch (shouldTerminate()) {
    case TerminateReply::now: terminate(); break;
    case TerminateReply::later: m_terminationDeferred = true; break;
    case TerminateReply::cancel: break;
    }
}

void AppDelegate::terminate()
{
    willTerminate();
    Q_EMIT terminated();
}

} // namespace velmo

#include "moc_AppDelegate.cpp"
