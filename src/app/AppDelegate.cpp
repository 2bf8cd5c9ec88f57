#include "AppDelegate.h"

#include "AppStartup.h"
#include "LaunchArguments.h"
#include "LoginItemController.h"
#include "VelmoAppLink.h"

#include "platform/Clock.h"
#include "recording/RecordingController.h"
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
    const bool allowsLogin = AppStartup::allowsLoginRegistration(QCoreApplication::applicationFilePath(), isolated);
    m_coordinator = std::make_unique<AppCoordinator>(*m_store,
                                                     AppCoordinator::Options{.allowsLoginRegistration = allowsLogin,
                                                                             .allowsCalendarConnection = !isolated,
                                                                             .isIsolated = isolated},
                                                     m_factories);
    m_coordinator->launch(!arguments.atLogin);
    if (m_pendingCloudLink) {
        m_pendingCloudLink = false;
        m_coordinator->openCloudSetup();
    }
}

void AppDelegate::openLinks(const QStringList& links)
{
    for (const QString& link : links) {
        if (!VelmoAppLink::isCloudSetup(QUrl(link, QUrl::StrictMode)))
            continue;
        if (m_coordinator)
            m_coordinator->openCloudSetup();
        else
            m_pendingCloudLink = true;
        return;
    }
}

void AppDelegate::becameActive()
{
    // Before the guide is finished the login item is left alone.
    if (m_coordinator && m_store->settings().onboardingVersion != 0)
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
    RecordingController& recordings = m_coordinator->recordings();
    // The controller shows its own error when the draft could not be written.
    if (!recordings.flushStudioDraft())
        return TerminateReply::cancel;
    if (recordings.hasPendingOperation()) {
        if (!m_waitingForRecordings) {
            m_waitingForRecordings = true;
            QCoro::connect(finishRecordings(), this, [this] {
                // Answered from the event loop, also when the work was already done: the
                // reply "later" is always given first.
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_waitingForRecordings = false;
                        Q_EMIT terminationAllowed();
                    },
                    Qt::QueuedConnection);
            });
        }
        return TerminateReply::later;
    }
    return TerminateReply::now;
}

QCoro::Task<> AppDelegate::finishRecordings()
{
    // The coordinator keeps the recording controller for the rest of the run.
    co_await m_coordinator->recordings().finishForTermination();
}

bool AppDelegate::commitData()
{
    return !m_coordinator || m_coordinator->recordings().flushStudioDraft();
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
