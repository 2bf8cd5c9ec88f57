#include "RecordingFeature.h"

#include "cloud/views/CloudFeature.h"
#include "notch/NotchController.h"
#include "recording/RecordingController.h"
#include "store/AppStore.h"
#include "ui/ApplicationControl.h"
#include "ui/FeatureContext.h"
#include "ui/Navigation.h"

#include <utility>

namespace velmo {

RecordingFeature::RecordingFeature(const FeatureContext& context, CloudFeature& cloud)
    : m_context(context)
    , m_cloud(&cloud.controller())
{
    // A sign-in loads the library of recordings kept in the cloud.
    cloud.addSignInFollowUp([this] { return controller().loadLibrary(); });
}

RecordingFeature::~RecordingFeature() = default;

RecordingController& RecordingFeature::controller()
{
    if (m_controller)
        return *m_controller;
    const QString directory = m_context.store.directory() + QStringLiteral("/recordings");
    const Makers makers = m_context.makers.get<Makers>();
    m_controller = makers.recordings ? makers.recordings(directory, m_cloud, !m_context.isIsolated)
                                     : std::make_unique<RecordingController>(directory, m_cloud, !m_context.isIsolated);
    m_controller->onWillStart = [this] { m_context.application.closePanel(); };
    m_controller->onFinished = [this] { m_context.application.openSection(WorkspaceSection::recordings); };
    m_controller->onStatus = [this](const std::optional<NotchRecordingStatus>& status) {
        if (!m_notch)
            return;
        m_notch->presentation().setRecording(status);
        m_notch->refreshWindows();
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

void RecordingFeature::notchCreated(NotchController& notch)
{
    m_notch = &notch;
    notch.onPauseRecording = [this] { controller().pause(); };
    notch.onStopRecording = [this] { QCoro::connect(controller().stop(false), m_controller.get(), [] {}); };
    notch.onRestartRecording = [this] {
        if (!controller().canRestart())
            return;
        m_context.application.openSection(WorkspaceSection::recordings);
        controller().requestRestart();
    };
}

QuitReadiness RecordingFeature::prepareToQuit(std::function<void()> done)
{
    // Nothing was ever recorded or opened in this run: nothing to write or to wait for.
    if (!m_controller)
        return QuitReadiness::now;
    // The controller shows its own error when the draft could not be written.
    if (!m_controller->flushStudioDraft())
        return QuitReadiness::refused;
    if (!m_controller->hasPendingOperation())
        return QuitReadiness::now;
    m_quitWaiters.push_back(std::move(done));
    if (!m_finishingForQuit) {
        m_finishingForQuit = true;
        QCoro::connect(m_controller->finishForTermination(), m_controller.get(), [this] {
            m_finishingForQuit = false;
            for (const auto& waiter : std::exchange(m_quitWaiters, {}))
                waiter();
        });
    }
    return QuitReadiness::later;
}

bool RecordingFeature::saveForSessionEnd()
{
    return !m_controller || m_controller->flushStudioDraft();
}

} // namespace velmo
