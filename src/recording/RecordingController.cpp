#include "RecordingController.h"

#include "RecordingAccount.h"
#include "RecordingCameraPresenting.h"
#include "RecordingCaptureText.h"
#include "RecordingDevicePreview.h"
#include "RecordingError.h"
#include "RecordingMediaCall.h"
#include "RecordingMediaServices.h"

#include "common/AsyncOutcome.h"
#include "common/SharedFlight.h"
#include "media/MediaJobs.h"
#include "platform/Clock.h"
#include "platform/FileRevealer.h"
#include "platform/FileSystem.h"
#include "platform/FsProbe.h"
#include "platform/MediaCapture.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QPointer>

#include <algorithm>

namespace velmo {

namespace {

using EngineFactory =
    std::function<std::unique_ptr<RecordingEngine>(const RecordingCaptureConfiguration&, const QString&)>;

// Without an engine to record with, a start says to choose a source, as with no source at all.
EngineFactory engineFactoryOrRefusal(EngineFactory factory)
{
    if (factory)
        return factory;
    return [](const RecordingCaptureConfiguration&, const QString&) -> std::unique_ptr<RecordingEngine> {
        throw RecordingError(RecordingCaptureText::selectSource);
    };
}

// The page's player plays through the media services' engines; without them nothing plays.
RecordingPlayer::EngineMaker playerEngines(RecordingMediaServices* media)
{
    if (!media)
        return {};
    return [media](RecordingPlayerEngine::Events events) { return media->makePlayer(std::move(events)); };
}

} // namespace

RecordingController::RecordingController(const QString& directory, RecordingAccount& account, bool allowsCapture,
                                         QObject* parent)
    : RecordingController(directory, account, allowsCapture, Services{}, parent)
{}

RecordingController::RecordingController(const QString& directory, RecordingAccount& account, bool allowsCapture,
                                         Services services, QObject* parent)
    : QObject(parent)
    , m_account(account)
    , m_allowsCapture(allowsCapture)
    , m_fs(services.fs ? *services.fs : FsProbe::real())
    , m_files(services.files ? *services.files : FileSystem::real())
    , m_scheduler(services.scheduler ? *services.scheduler : Scheduler::main())
    , m_capture(std::move(services.capture))
    , m_ownMediaJobs(services.mediaJobs ? nullptr : std::make_unique<MediaJobs>())
    , m_mediaJobs(services.mediaJobs ? services.mediaJobs : m_ownMediaJobs.get())
    , m_media(services.media)
    , m_player(playerEngines(services.media))
    , m_library(directory, m_files, services.clock ? *services.clock : Clock::system())
    , m_lastEmail(account.email())
    , m_previewCapture(std::move(services.previewCapture))
    , m_cameraOverlay(std::move(services.cameraOverlay))
    , m_publication(m_activity, std::move(services.publisher))
    , m_cloudLibrary(account, std::move(services.cloudService))
    , m_studio(m_library, m_activity, m_scheduler)
    , m_take(m_takeHost,
             {.activity = m_activity,
              .library = m_library,
              .publication = m_publication,
              .account = account,
              .sources = m_sources,
              .options = m_captureOptions},
             {.scheduler = m_scheduler,
              .files = m_files,
              .fs = m_fs,
              .clock = services.clock ? *services.clock : Clock::system(),
              .capture = m_capture,
              .engineFactory = engineFactoryOrRefusal(std::move(services.engineFactory)),
              .cameraOverlay = m_cameraOverlay,
              .willRemoveFiles = [this](const QUuid& id) { m_mediaJobs->cancel(id); }})
{
    m_movieDuration = std::move(services.movieDuration);
    m_revealer = services.revealer;
    m_renderStudio = std::move(services.renderStudio);
    m_studio.attach(m_studioHost, m_files, std::move(services.studioProjects));
    m_publication.attach(m_publicationHost);
    if (!m_previewCapture) {
        auto own = std::make_shared<RecordingDevicePreview>(m_capture);
        m_devicePreview = own.get();
        m_previewCapture = std::move(own);
    }
    if (m_cameraOverlay)
        m_cameraOverlay->onMove = [self = QPointer<RecordingController>(this)](const QString& corner) {
            if (self)
                self->m_take.setCameraCorner(corner);
        };
    // A quit waiting for work goes on once the last of it lets go; the notch follows what
    // publishing shows of a finishing take.
    connect(&m_activity, &RecordingActivity::released, this, &RecordingController::resumeTerminationIfIdle);
    // The last media job to end may be what a quit waits for.
    connect(m_mediaJobs, &MediaJobs::idle, this, &RecordingController::resumeTerminationIfIdle);
    connect(&m_publication, &RecordingPublication::statusChanged, &m_take, &RecordingTake::updateStatus);
    m_studio.onDraftFailed = [this](const QString& sentence) { setError(sentence); };
}

RecordingController::~RecordingController()
{
    // The parts let go of what they hold as they go; nobody is told any more.
    m_activity.blockSignals(true);
    m_publication.blockSignals(true);
}

std::unique_ptr<RecordingController> RecordingController::make(const QString& directory, RecordingAccount& account,
                                                               bool allowsCapture, Services services)
{
    auto made = std::make_unique<RecordingController>(directory, account, allowsCapture, std::move(services));
    made->loadAtStart();
    return made;
}

void RecordingController::loadAtStart()
{
    m_library.willRemoveFiles = [this](const QUuid& id) {
        m_mediaJobs->cancel(id);
        closePreview();
    };
    m_library.isPending = [this](const VelmoRecording& entry) {
        return RecordingLibrary::belongsTo(entry, m_account.userID());
    };
    m_library.probeMovie = m_movieDuration;
    m_library.loadAtStart();
    if (m_library.error)
        m_error = m_library.error;
}

void RecordingController::setError(std::optional<QString> text)
{
    m_error = std::move(text);
    publish();
}

void RecordingController::setMessage(std::optional<QString> text)
{
    m_message = std::move(text);
    publish();
}

void RecordingController::setSetupVisible(bool visible)
{
    m_setupVisible = visible;
    publish();
}

void RecordingController::releasePickedSource()
{
    m_pickedSourceTitle = pickedSourceDefaultTitle();
    publish();
}

void RecordingController::setHeld(RecordingActivity::Hold& hold, RecordingActivity::Kind kind, bool held)
{
    if (held == hold.held())
        return;
    if (held)
        hold = m_activity.hold(kind);
    else
        hold.release();
}

void RecordingController::setRestarting(bool restarting)
{
    setHeld(m_restarting, RecordingActivity::Kind::restarting, restarting);
}

// ---- gates ----

bool RecordingController::canStart() const
{
    return m_allowsCapture && m_take.isIdle() && !m_activity.blocksStart() && !m_take.startPending();
}

bool RecordingController::hasPendingOperation() const
{
    return !m_take.isIdle() || m_activity.holdsQuit() || m_mediaJobs->count() > 0;
}

bool RecordingController::isSignedIn() const
{
    return m_account.isSignedIn();
}

bool RecordingController::automaticClickZoomAvailable() const
{
    // Without a system picker, only a listed display qualifies.
    const RecordingSource* source = m_sources.find(m_sources.selected());
    if (!source || !source->display || !m_capture)
        return false;
    const std::vector<CaptureDisplay> attached = m_capture->displays();
    return std::any_of(attached.begin(), attached.end(),
                       [&](const CaptureDisplay& display) { return display.id == source->display->id; });
}

// ---- whole takes ----

QString RecordingController::recoveryCopyMissingMessage()
{
    return QStringLiteral("This recovery file is no longer on this computer. Check Trash or your backup.");
}

std::vector<VelmoRecording> RecordingController::pendingRecordings() const
{
    std::vector<VelmoRecording> pending;
    const std::optional<QUuid> user = m_account.userID();
    for (const VelmoRecording& entry : m_library.recordings)
        if (RecordingLibrary::belongsTo(entry, user))
            pending.push_back(entry);
    return pending;
}

void RecordingController::trash(const VelmoRecording& recording)
{
    const QUuid id = recording.id;
    const std::vector<QUuid> exporting = m_publication.exportingIDs();
    if (m_publication.sharingID() == id || std::find(exporting.begin(), exporting.end(), id) != exporting.end() || recordingID() == id
        || studioRendering())
        return;
    try {
        m_library.trash(id);
    } catch (const std::exception&) {
        setError(RecordingLibrary::trashMessage());
        return;
    }
    // What still reads its files (a still, the player) lets go of them.
    m_mediaJobs->cancel(id);
    if (m_cloudLibrary.localPreviewID() == id || studioEditingID() == id)
        closePreview();
    publish();
}

void RecordingController::showRecoveryCopy(const VelmoRecording& recording)
{
    const QString path = m_library.pathOf(recording.filename);
    if (!VelmoRecording::safeFilename(recording.filename) || !m_files.exists(path)) {
        setError(recoveryCopyMissingMessage());
        return;
    }
    if (m_revealer)
        m_revealer->reveal(path);
}

// ---- the Studio session ----

bool RecordingController::StudioHost::isPending(const QUuid& id) const
{
    const VelmoRecording* entry = m_controller.m_library.find(id);
    return entry && RecordingLibrary::belongsTo(*entry, m_controller.m_account.userID());
}

void RecordingController::StudioHost::cancelRender()
{
    if (const std::optional<QUuid> id = m_controller.m_studio.editingID())
        m_controller.mediaJobs().cancel(*id, MediaJobKind::studioExport);
}

QCoro::Task<> RecordingController::StudioHost::render(std::shared_ptr<const StudioDraft> project, QString destination,
                                                      std::function<void(double)> progress)
{
    if (m_controller.m_renderStudio) {
        co_await m_controller.m_renderStudio(std::move(project), std::move(destination), std::move(progress));
        co_return;
    }
    // The Studio export of the media services, as a media job of the take being edited, which
    // closing the preview cancels.
    RecordingMediaServices* media = m_controller.m_media;
    const std::optional<QUuid> id = m_controller.m_studio.editingID();
    if (!media || !id)
        throw RecordingError(RecordingStudioText::noVideo());
    auto rendered = std::make_shared<SharedFlight<MediaOutcome<void>>>();
    const QByteArray text = project->projectText();
    const QString folder = project->directory();
    const MediaJob* job = startMediaCall<void>(
        m_controller.mediaJobs(), *id, MediaJobKind::studioExport,
        [media, text, folder, destination](std::stop_token stop, const MediaProgress& report) {
            return media->exportStudioProject(text, folder, destination, std::move(stop), report);
        },
        [rendered](MediaOutcome<void> outcome) { rendered->succeed(std::move(outcome)); }, std::move(progress));
    if (!job)
        throw MediaJob::Cancelled();
    co_await rendered->wait();
    const MediaOutcome<void>& outcome = rendered->value();
    if (outcome.cancelled)
        throw MediaJob::Cancelled();
    if (!outcome)
        throw RecordingError(outcome.error.isEmpty() ? RecordingStudioText::noVideo() : outcome.error);
}

// ---- the take ----

QCoro::Task<> RecordingController::stop(bool discard)
{
    return m_take.stop(discard);
}

QCoro::Task<std::optional<RecordingSource>> RecordingController::pickSource()
{
    throw RecordingError(RecordingCaptureText::selectSource);
    co_return std::nullopt;
}

void RecordingController::loadSources(bool requestAccess)
{
    if (!m_allowsCapture || sourcesLoading() || !m_take.isIdle())
        return;
    // Listing is quick and done in one go; it holds a start back for as long as it runs.
    setSourcesLoading(true);
    if (requestAccess)
        m_error.reset();
    if (const std::optional<QString> sentence =
            m_sources.load(m_capture.get(), requestAccess, QCoreApplication::applicationPid()))
        m_error = sentence;
    setSourcesLoading(false);
    publish();
}

std::function<void()> RecordingController::freshTake() const
{
    const std::optional<RecordingCaptureConfiguration>& configuration = m_take.activeConfiguration();
    if (!configuration)
        return {};
    // Starting over records exactly what the replaced take recorded.
    return
        [self = QPointer<RecordingController>(const_cast<RecordingController*>(this)), configuration = *configuration] {
            if (self)
                self->prepareRecording(false, configuration);
        };
}

// ---- account ----

void RecordingController::accountChanged(const std::optional<QString>& email)
{
    if (email == m_lastEmail)
        return;
    m_lastEmail = email;
    cancelThumbnails();
    m_cloudLibrary.accountChanged();
    closePreview();
    m_publication.forgetLastShare();
    setSetupVisible(false);
    // A later change keeps the clean-up held until its own ends.
    m_accountCleanup = m_activity.hold(RecordingActivity::Kind::accountCleanup);
    startDetached(settleAccountChange(m_cloudLibrary.generation(), stopSetupPreview(true)));
}

QCoro::Task<> RecordingController::settleAccountChange(int generation,
                                                       std::shared_ptr<SharedFlight<bool>> previewStopped)
{
    // The preview lets go of the devices first; then the take of the account that left is
    // kept.
    QPointer<RecordingController> self(this);
    co_await previewStopped->wait();
    if (!self)
        co_return;
    co_await stop(false);
    if (self && m_cloudLibrary.generation() == generation)
        m_accountCleanup.release();
}

// ---- the page ----

void RecordingController::leavePage()
{
    leaveRecordingsView();
    if (isIdle())
        setSetupVisible(false);
    if (isIdle()) {
        releasePickedSource();
        stopSetupPreview(true);
    }
}

void RecordingController::closePreview()
{
    flushStudioDraft();
    // A save still rendering stops; its outcome is no longer wanted.
    if (const std::optional<QUuid> editing = m_studio.editingID(); editing && m_studio.rendering())
        m_mediaJobs->cancel(*editing, MediaJobKind::studioExport);
    disconnect(m_playbackObservation);
    m_player.close();
    m_cloudLibrary.closePreview();
    m_studio.close();
    publish();
}

// ---- quitting ----

QCoro::Task<> RecordingController::finishForTermination()
{
    QPointer<RecordingController> self(this);
    if (!m_terminating.held())
        m_terminating = m_activity.hold(RecordingActivity::Kind::terminating);
    m_setupVisible = false;
    closePreview(); // publishes
    const std::shared_ptr<SharedFlight<bool>> previewStopped = stopSetupPreview(true);
    co_await previewStopped->wait();
    if (!self)
        co_return;
    co_await stop(false);
    if (!self)
        co_return;
    releasePickedSource();
    if (hasPendingOperation())
        co_await qCoro(this, &RecordingController::terminationMayProceed);
    if (!self)
        co_return;
    // Whatever the wait left (a job cancelled late, one asked for meanwhile) ends here; no
    // later job starts.
    m_mediaJobs->shutdown();
}

void RecordingController::resumeTerminationIfIdle()
{
    if (terminating() && !hasPendingOperation())
        Q_EMIT terminationMayProceed();
}

} // namespace velmo

#include "moc_RecordingController.cpp"
