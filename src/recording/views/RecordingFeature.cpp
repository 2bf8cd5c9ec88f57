#include "RecordingFeature.h"

#include "RecordingsPane.h"

#include "RecordingControls.h"
#include "RecordingLocalLibrary.h"
#include "RecordingLocalReview.h"
#include "RecordingQuitCountdown.h"

#include "common/AsyncOutcome.h"
#include "common/OffMainThread.h"
#include "media/MediaJobs.h"
#include "platform/MediaCapture.h"
#include "platform/Scheduler.h"
#include "platform/ScreenGeometry.h"
#include "platform/linux/DBusFileRevealer.h"
#include "platform/linux/DesktopUrlOpener.h"
#include "recording/RecordingAccount.h"
#include "recording/RecordingCaptureModule.h"
#include "recording/RecordingController.h"
#include "recording/RecordingEngine.h"
#include "recording/RecordingError.h"
#include "recording/RecordingMediaServices.h"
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

RecordingFeature::RecordingFeature(const FeatureContext& context)
    : RecordingFeature(context, context.features.get<RecordingAccountSource>().recordingAccount())
{}

RecordingFeature::RecordingFeature(const FeatureContext& context, RecordingAccount& account)
    : m_context(context)
    , m_account(account)
{
    const Makers makers = context.makers.get<Makers>();
    m_browser = std::make_unique<DesktopUrlOpener>();
    m_opener = makers.opener ? makers.opener : m_browser.get();
    m_notchSlots = std::make_unique<RecordingNotchSlots>(RecordingNotchSlots::Shell{
        .controller = [this]() -> RecordingController& { return controller(); },
        .openRecordings = [this] { m_context.application.openSection(WorkspaceSection::recordings); }});
    addRecordingViews(m_paneSlots);
    context.pages.addSection({.id = WorkspaceSection::recordings,
                              .title = QStringLiteral("Recordings"),
                              .symbol = QStringLiteral("record.circle"),
                              .order = 30,
                              .command = QStringLiteral("openRecordings"),
                              .shortcut = QStringLiteral("Ctrl+6"),
                              .maker =
                                  [this](ViewContext&, QWidget* parent) {
                                      m_pane = new RecordingsPane(
                                          {.controller = [this]() -> RecordingController& { return controller(); },
                                           .slots = &m_paneSlots,
                                           .opener = m_opener},
                                          parent);
                                      return m_pane.data();
                                  },
                              // Opened by the user, the page gives the keyboard to what they would use
                              // first there, never leaving it on the page they left.
                              .takeKeyboard =
                                  [this] {
                                      if (m_pane)
                                          m_pane->takeKeyboard();
                                  }});
    account.addSignInFollowUp([this] { return followSignIn(); });
}

QCoro::Task<> RecordingFeature::followSignIn()
{
    // A sign-in is often the recordings' first use, which opens the capture module: a tenth
    // of a second or more of binding symbols, just as the signed-in workspace shows. Opened on
    // a worker thread first, the interface keeps answering meanwhile (a page that needs the
    // controller in the meantime waits for the same opening).
    if (!m_controller && !m_context.makers.get<Makers>().recordings) {
        auto open = [] { recordingCaptureModule(); };
        co_await offMainThread(std::move(open));
    }
    // The account changes (a take of the account that left is kept) and the library of
    // recordings kept in the cloud is loaded.
    controller().accountChanged(m_account.email());
    co_await controller().loadLibrary();
}

RecordingFeature::~RecordingFeature() = default;

void RecordingFeature::addRecordingViews(RecordingsPaneSlots& slots)
{
    slots.add({.id = RecordingsPaneSlots::takePanel,
               .make = [](const RecordingsPaneSlots::Context& context, QWidget* parent) -> QWidget* {
                   return new RecordingTakePanel(context.take, context.publication, context.activity,
                                                 {.discard = context.askDiscard}, parent);
               }});
    slots.add({.id = RecordingsPaneSlots::setup,
               .make = [](const RecordingsPaneSlots::Context& context, QWidget* parent) -> QWidget* {
                   return new RecordingSetupCard(context.controller, context.opener, parent);
               }});
    slots.add({.id = RecordingsPaneSlots::localLibrary,
               .make = [](const RecordingsPaneSlots::Context& context, QWidget* parent) -> QWidget* {
                   return new RecordingLocalLibrary(context.controller, {.askDiscard = context.askDiscardLocal},
                                                    parent);
               }});
    slots.add({.id = RecordingsPaneSlots::localReview,
               .make = [](const RecordingsPaneSlots::Context& context, QWidget* parent) -> QWidget* {
                   return new RecordingLocalReview(context.controller, parent);
               }});
}

std::vector<quint64> RecordingFeature::ownWindows()
{
    std::vector<quint64> ids;
    // Hidden ones too: a dashboard opened during a take is one of them before the take's next
    // tick, and the window system tells which are shown whenever it is asked.
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->handle())
            ids.push_back(quint64(window->winId()));
    return ids;
}

void RecordingFeature::setPublishing(std::shared_ptr<RecordingPublishing> publisher,
                                     std::shared_ptr<RecordingCloudServing> cloud)
{
    m_publisher = std::move(publisher);
    m_cloudService = std::move(cloud);
}

RecordingController& RecordingFeature::controller()
{
    if (m_controller)
        return *m_controller;
    const QString directory = m_context.store.files().directory() + QStringLiteral("/recordings");
    const Makers makers = m_context.makers.get<Makers>();
    if (makers.recordings) {
        m_controller = makers.recordings(directory, m_account, !m_context.isIsolated);
    } else {
        RecordingController::Services services;
        services.publisher = m_publisher;
        services.cloudService = m_cloudService;
        // A recovery copy is shown in the file manager, or its folder opened as an address is.
        m_revealer = std::make_unique<DBusFileRevealer>(*m_opener);
        services.revealer = m_revealer.get();
        services.cameraOverlay = std::make_shared<RecordingCameraBubble>(ScreenGeometry::system());
        m_mediaJobs = std::make_unique<MediaJobs>();
        services.mediaJobs = m_mediaJobs.get();
        std::string unavailable;
        if (const RecordingCaptureModule* module = recordingCaptureModule(&unavailable)) {
            m_media.reset(module->makeMediaServices(m_mediaJobs->limits().threadsPerJob));
            services.media = m_media.get();
            // Takes a crash cut short are settled from what their movies hold.
            services.movieDuration = module->movieDuration;
            if (RecordingStudioProjects* projects = module->makeStudioProjects())
                services.studioProjects.reset(projects);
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
        m_controller = RecordingController::make(directory, m_account, !m_context.isIsolated, std::move(services));
    }
    // Every change of the signed-in account reaches the recordings, wherever it came from.
    QObject::connect(&m_account, &RecordingAccount::accountChanged, m_controller.get(),
                     &RecordingController::accountChanged);
    // The shell's answers to the take's events: the dashboard steps aside before a take and
    // comes back on the recordings after it; the notch shows the take.
    RecordingTake& take = m_controller->take();
    QObject::connect(&take, &RecordingTake::willStart, m_controller.get(),
                     [this] { m_context.application.closePanel(); });
    QObject::connect(&take, &RecordingTake::finished, m_controller.get(),
                     [this] { m_context.application.openSection(WorkspaceSection::recordings); });
    // Velmo's own windows as they are when a take starts or changes stay out of its picture.
    QObject::connect(&take, &RecordingTake::statusChanged, m_controller.get(),
                     [windows = m_ownWindows] { windows->set(ownWindows()); });
    QObject::connect(&take, &RecordingTake::statusChanged, m_notchSlots.get(), &RecordingNotchSlots::setStatus);
    return *m_controller;
}

bool RecordingFeature::holdsDashboardOpen() const
{
    return m_controller && m_context.navigation.page() == AppPage::tasks
           && m_context.navigation.selectedSection() == WorkspaceSection::recordings
           && (m_controller->setup().setupVisible() || m_controller->take().restartConfirmation()
               || m_controller->studio().editingID());
}

void RecordingFeature::dashboardClosing(bool byHover)
{
    if (!m_controller)
        return;
    m_controller->player().pause();
    // Gone by hover, the dashboard comes back as it was: the setup card and its camera stay.
    // Closed by the user, it is a leave of the recordings page.
    if (!byHover)
        m_controller->leavePage();
}

void RecordingFeature::shutdown()
{
    if (!m_controller)
        return;
    // The player's threads are stopped and joined with the media jobs'.
    m_controller->player().shutdown();
    m_controller->mediaJobs().shutdown();
}

NotchSlotSource* RecordingFeature::notchSlots()
{
    return m_notchSlots.get();
}

QuitReadiness RecordingFeature::prepareToQuit(QuitRequest request, std::function<void()> done)
{
    // Nothing was ever recorded or opened in this run: nothing to write or to wait for.
    if (!m_controller)
        return QuitReadiness::now;
    // The quit is cancelled when the draft could not be written; the sentence says why.
    if (!m_controller->flushStudioDraft()) {
        if (const std::optional<QString>& error = m_controller->status().error())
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
    // The work may have ended at once.
    if (m_quitWaiters.empty())
        return QuitReadiness::later;
    if (request == QuitRequest::system) {
        quitNow();
    } else if (!m_quittingNow && !m_quitCountdown) {
        // The user waits for the upload only as long as they choose, and sees how long.
        m_quitCountdown = std::make_unique<RecordingQuitCountdown>(m_context.scheduler, [this] { quitNow(); });
        m_quitCountdown->show();
        m_quitCountdown->raise();
        m_quitCountdown->activateWindow();
    }
    return QuitReadiness::later;
}

void RecordingFeature::quitNow()
{
    if (m_quittingNow || !m_controller)
        return;
    m_quittingNow = true;
    m_controller->quitNow();
    // Stopped work ends within moments; whatever still runs at the limit is left as a kill
    // would leave it.
    m_quitLimit = m_context.scheduler.after(quitNowLimit, [this] { releaseQuitWaiters(); });
}

void RecordingFeature::releaseQuitWaiters()
{
    m_quitLimit.cancel();
    // Closed on the next turn: the countdown's own button may be what ended the wait.
    if (RecordingQuitCountdown* countdown = m_quitCountdown.release()) {
        countdown->hide();
        countdown->deleteLater();
    }
    for (const auto& waiter : std::exchange(m_quitWaiters, {}))
        waiter();
}

QCoro::Task<> RecordingFeature::finishForQuit()
{
    // A take that fails to finish must not hold the quit for ever: the waiters are released
    // whatever the outcome (the controller has shown its failure).
    const Outcome<void> finished = co_await awaitOutcome(m_controller->finishForTermination());
    m_finishingForQuit = false;
    releaseQuitWaiters();
    if (!finished)
        reportDetachedFailure(finished.error());
}

bool RecordingFeature::saveForSessionEnd()
{
    return !m_controller || m_controller->flushStudioDraft();
}

} // namespace velmo
