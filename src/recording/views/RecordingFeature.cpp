#include "RecordingFeature.h"

#include "RecordingsPane.h"

#include "cloud/VelmoCloudController.h"
#include "cloud/views/CloudFeature.h"
#include "common/AsyncOutcome.h"
#include "platform/MediaCapture.h"
#include "platform/Scheduler.h"
#include "platform/ScreenGeometry.h"
#include "recording/RecordingCaptureModule.h"
#include "recording/RecordingController.h"
#include "recording/RecordingEngine.h"
#include "recording/RecordingError.h"
#include "recording/RecordingNotchSlots.h"
#include "recording/views/RecordingCameraBubble.h"
#include "store/AppStore.h"
#include "ui/ApplicationControl.h"
#include "ui/FeatureContext.h"
#include "ui/Messages.h"
#include "ui/Navigation.h"
#include "ui/PageViews.h"

#include <QGuiApplication>
#include <QWindow>

#include <utility>

namespace velmo {

RecordingFeature::RecordingFeature(const FeatureContext& context, CloudFeature& cloud)
    : m_context(context)
    , m_cloud(&cloud.controller())
{
    m_notchSlots = std::make_unique<RecordingNotchSlots>(RecordingNotchSlots::Shell{
        .controller = [this]() -> RecordingController& { return controller(); },
        .openRecordings = [this] { m_context.application.openSection(WorkspaceSection::recordings); }});
    // A sign-in changes the account (a take of the account that left is kept) and loads the
    // library of recordings kept in the cloud.
    context.pages.setSection(WorkspaceSection::recordings, [this, &cloud](ViewContext&, QWidget* parent) {
        return new RecordingsPane({.controller = [this]() -> RecordingController& { return controller(); },
                                   .openAccount = [&cloud] { cloud.signIn(); }},
                                  parent);
    });
    cloud.addSignInFollowUp([this] {
        controller().accountChanged(m_cloud->email());
        return controller().loadLibrary();
    });
}

RecordingFeature::~RecordingFeature() = default;

std::vector<quint64> RecordingFeature::ownWindows()
{
    std::vector<quint64> ids;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && window->handle())
            ids.push_back(quint64(window->winId()));
    return ids;
}

RecordingController& RecordingFeature::controller()
{
    if (m_controller)
        return *m_controller;
    const QString directory = m_context.store.directory() + QStringLiteral("/recordings");
    const Makers makers = m_context.makers.get<Makers>();
    if (makers.recordings) {
        m_controller = makers.recordings(directory, m_cloud, !m_context.isIsolated);
    } else {
        RecordingController::Services services;
        services.cameraOverlay = std::make_shared<RecordingCameraBubble>(ScreenGeometry::system());
        std::string unavailable;
        if (const RecordingCaptureModule* module = recordingCaptureModule(&unavailable)) {
            // Takes a crash cut short are settled from what their movies hold.
            services.movieDuration = module->movieDuration;
            m_desktop.reset(module->makeDesktop());
            if (!m_desktop)
                unavailable = "the desktop's capture could not be opened";
        }
        if (m_desktop) {
            services.capture = m_desktop->capture();
            services.engineFactory = [desktop = m_desktop.get(), capture = services.capture,
                                      scheduler = &Scheduler::main()](
                                         const RecordingCaptureConfiguration& configuration, const QString& path) {
                RecordingEngineOutcome made = desktop->makeEngine(configuration, path, capture, *scheduler);
                if (!made.engine)
                    throw RecordingError(made.error);
                return std::move(made.engine);
            };
        } else if (!unavailable.empty()) {
            // Nothing can be listed or recorded; a start says why.
            qWarning("Recording is unavailable: %s", unavailable.c_str());
            services.engineFactory =
                [sentence = QString::fromStdString(unavailable)](const RecordingCaptureConfiguration&,
                                                                 const QString&) -> std::unique_ptr<RecordingEngine> {
                throw RecordingError(sentence);
            };
        }
        if (services.capture) {
            // Velmo's own windows (the notch strip, the camera bubble, a dashboard left open)
            // stay out of a recorded screen. Display streams ask on their own thread, so they
            // read a list the main thread keeps.
            services.capture->setExcludedWindows([windows = m_ownWindows] { return windows->get(); });
        }
        m_controller = RecordingController::make(directory, m_cloud, !m_context.isIsolated, std::move(services));
    }
    // Every change of the signed-in account reaches the recordings, wherever it came from.
    QObject::connect(m_cloud, &VelmoCloudController::accountChanged, m_controller.get(),
                     &RecordingController::accountChanged);
    m_controller->onWillStart = [this] { m_context.application.closePanel(); };
    m_controller->onFinished = [this] { m_context.application.openSection(WorkspaceSection::recordings); };
    m_controller->onStatus = [this](const std::optional<NotchRecordingStatus>& status) {
        m_ownWindows->set(ownWindows());
        m_notchSlots->setStatus(status);
    };
    return *m_controller;
}

bool RecordingFeature::holdsDashboardOpen() const
{
    return m_controller && m_context.navigation.page() == AppPage::tasks
           && m_context.navigation.selectedSection() == WorkspaceSection::recordings
           && (m_controller->setupVisible() || m_controller->restartConfirmation() || m_controller->studioEditingID());
}

void RecordingFeature::dashboardClosing()
{
    if (!m_controller)
        return;
    m_controller->pausePlayer();
    if (m_controller->isIdle()) {
        m_controller->setSetupVisible(false);
        if (m_controller->isIdle()) {
            m_controller->releasePickedSource();
            m_controller->stopSetupPreview(true);
        }
    }
}

NotchSlotSource* RecordingFeature::notchSlots()
{
    return m_notchSlots.get();
}

QuitReadiness RecordingFeature::prepareToQuit(std::function<void()> done)
{
    // Nothing was ever recorded or opened in this run: nothing to write or to wait for.
    if (!m_controller)
        return QuitReadiness::now;
    // The quit is cancelled when the draft could not be written; the sentence says why.
    if (!m_controller->flushStudioDraft()) {
        if (const std::optional<QString>& error = m_controller->error())
            m_context.messages.notify(*error);
        return QuitReadiness::refused;
    }
    if (!m_controller->hasPendingOperation())
        return QuitReadiness::now;
    m_quitWaiters.push_back(std::move(done));
    if (!m_finishingForQuit) {
        m_finishingForQuit = true;
        startDetached(finishForQuit());
    }
    return QuitReadiness::later;
}

QCoro::Task<> RecordingFeature::finishForQuit()
{
    // A take that fails to finish must not hold the quit for ever: the waiters are released
    // whatever the outcome (the controller has shown its failure).
    const Outcome<void> finished = co_await awaitOutcome(m_controller->finishForTermination());
    m_finishingForQuit = false;
    for (const auto& waiter : std::exchange(m_quitWaiters, {}))
        waiter();
    if (!finished)
        reportDetachedFailure(finished.error());
}

bool RecordingFeature::saveForSessionEnd()
{
    return !m_controller || m_controller->flushStudioDraft();
}

} // namespace velmo
