#include "RecordingController.h"

#include "cloud/VelmoCloudController.h"
#include "cloud/VelmoCloudError.h"
#include "common/AsyncOutcome.h"
#include "common/SharedFlight.h"
#include "common/UuidText.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/FsProbe.h"
#include "platform/MediaCapture.h"
#include "recording/RecordingCameraPresenting.h"
#include "recording/RecordingCaptureText.h"
#include "recording/RecordingDevicePreview.h"
#include "recording/RecordingError.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace velmo {

namespace {

using Kind = RecordingPhase::Kind;

// How long the Studio draft waits after an edit before it is written.
constexpr double draftSaveDelay = 0.35;

// The sentence a failure carries: the cloud's errors and ours hold theirs.
QString describeFailure(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return VelmoCloudError::message(VelmoCloudError::Code::unavailable);
    }
}

bool running(RecordingPhase phase)
{
    return phase.kind == Kind::recording || phase.kind == Kind::paused;
}

} // namespace

QString RecordingController::draftMessage()
{
    return QStringLiteral(
        "Couldn’t save the Studio draft. Keep this window open and free disk space before trying again.");
}

RecordingController::RecordingController(const QString& directory, VelmoCloudController* cloud, bool allowsCapture,
                                         QObject* parent)
    : RecordingController(directory, cloud, allowsCapture, Services{}, parent)
{}

RecordingController::RecordingController(const QString& directory, VelmoCloudController* cloud, bool allowsCapture,
                                         Services services, QObject* parent)
    : QObject(parent)
    , m_cloud(cloud)
    , m_allowsCapture(allowsCapture)
    , m_fs(services.fs ? *services.fs : FsProbe::real())
    , m_engineFactory(std::move(services.engineFactory))
    , m_recordingUser(std::move(services.recordingUser))
    , m_files(services.files ? *services.files : FileSystem::real())
    , m_scheduler(services.scheduler ? *services.scheduler : Scheduler::main())
    , m_publish(std::move(services.publish))
    , m_capture(std::move(services.capture))
    , m_library(directory, m_files, services.clock ? *services.clock : Clock::system())
    , m_cloudService(std::move(services.cloudService))
    , m_lastEmail(cloud ? cloud->email() : std::nullopt)
{
    m_movieDuration = std::move(services.movieDuration);
    m_previewCapture = std::move(services.previewCapture);
    m_cameraOverlay = std::move(services.cameraOverlay);
    if (!m_previewCapture) {
        auto own = std::make_shared<RecordingDevicePreview>(m_capture);
        m_devicePreview = own.get();
        m_previewCapture = std::move(own);
    }
    if (m_cameraOverlay)
        m_cameraOverlay->onMove = [self = QPointer<RecordingController>(this)](const QString& corner) {
            if (!self)
                return;
            self->m_cameraCorner = corner;
            if (self->m_engine)
                self->m_engine->setCameraCorner(corner);
        };
    // Signing in or out changes what the setup card offers (Start or Sign in to record).
    if (m_cloud)
        connect(m_cloud, &VelmoCloudController::changed, this, &RecordingController::publish);
    if (!m_engineFactory)
        m_engineFactory = [](const RecordingCaptureConfiguration&, const QString&) -> std::unique_ptr<RecordingEngine> {
            throw RecordingError(RecordingCaptureText::selectSource);
        };
}

RecordingController::~RecordingController()
{
    // A take dropped with the controller reports nothing more to it.
    if (m_engine)
        m_engine->setOnFailure({});
}

std::unique_ptr<RecordingController> RecordingController::make(const QString& directory, VelmoCloudController* cloud,
                                                               bool allowsCapture, Services services)
{
    auto made = std::make_unique<RecordingController>(directory, cloud, allowsCapture, std::move(services));
    made->loadAtStart();
    return made;
}

void RecordingController::loadAtStart()
{
    m_library.willRemoveFiles = [this](const QUuid&) { closePreview(); };
    m_library.isPending = [this](const VelmoRecording& entry) {
        return RecordingLibrary::belongsTo(entry, m_cloud ? m_cloud->signedInUserID() : std::nullopt);
    };
    m_library.probeMovie = m_movieDuration;
    m_library.loadAtStart();
    if (m_library.error)
        m_error = m_library.error;
}

void RecordingController::setError(const QString& text)
{
    m_error = text;
    publish();
}

// ---- the take and its status ----

void RecordingController::setPhase(RecordingPhase phase)
{
    m_phase = phase;
    updateStatus();
    resumeTerminationIfIdle();
}

void RecordingController::setElapsed(double seconds)
{
    m_elapsed = seconds;
    updateStatus();
}

void RecordingController::beginTake(const QUuid& id, std::unique_ptr<RecordingEngine> engine)
{
    m_recordingID = id;
    m_engine = std::move(engine);
    m_elapsed = 0;
    setPhase({Kind::recording});
}

void RecordingController::setSharingID(std::optional<QUuid> id)
{
    m_sharingID = id;
    updateStatus();
    resumeTerminationIfIdle();
}

void RecordingController::setProcessingID(std::optional<QUuid> id)
{
    // Another conversion (or none) has not reported any progress yet.
    if (id != m_processingID)
        m_processingProgress.reset();
    m_processingID = id;
    updateStatus();
}

void RecordingController::setProcessingProgress(std::optional<double> fraction)
{
    if (fraction && std::isnan(*fraction))
        fraction.reset();
    if (fraction)
        fraction = std::clamp(*fraction, 0.0, 1.0);
    if (fraction == m_processingProgress)
        return;
    m_processingProgress = fraction;
    publish();
}

void RecordingController::setUploading(bool uploading)
{
    m_uploading = uploading;
    updateStatus();
}

void RecordingController::setExporting(const QUuid& id, bool exporting)
{
    if (exporting)
        m_exportingIDs.insert(id);
    else
        m_exportingIDs.erase(id);
    resumeTerminationIfIdle();
    publish();
}

bool RecordingController::canStart() const
{
    return m_allowsCapture && m_phase.kind == Kind::idle && !m_restarting && !m_studioRendering && !m_studioEditingID
           && !m_sharingID && !m_loading && !m_previewLoading && !m_terminating && !m_accountCleanup && !m_cancelStart;
}

bool RecordingController::canRestart() const
{
    return running(m_phase) && !m_restarting && !m_terminating && !m_accountCleanup && m_engine;
}

bool RecordingController::canFocus() const
{
    return running(m_phase) && (!m_activeConfiguration || m_activeConfiguration->sourceID != RecordingSources::camera);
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

bool RecordingController::isSignedIn() const
{
    return m_cloud && m_cloud->email() && !m_cloud->requiresSignIn();
}

bool RecordingController::hasPendingOperation() const
{
    return m_phase.kind != Kind::idle || m_restarting || m_studioRendering
           || (m_studioDraft && m_studioDraft->hasChanges()) || m_draftSave.isScheduled() || m_sharingID
           || !m_exportingIDs.empty();
}

std::optional<NotchRecordingStatus> RecordingController::status() const
{
    const auto stopOnly = [](QString label) {
        return NotchRecordingStatus{.label = std::move(label), .canStop = true};
    };
    switch (m_phase.kind) {
    case Kind::idle: return std::nullopt;
    case Kind::countdown: return stopOnly(QStringLiteral("Starting in ") + QString::number(m_phase.seconds));
    case Kind::preparing: return stopOnly(QStringLiteral("Preparing…"));
    case Kind::recording:
    case Kind::paused:
        return NotchRecordingStatus{.label = VelmoRecording::clock(m_elapsed),
                                    .paused = m_phase.kind == Kind::paused,
                                    .canPause = true,
                                    .canStop = true,
                                    .canRestart = canRestart()};
    case Kind::saving:
        if (m_restarting)
            return NotchRecordingStatus{.label = QStringLiteral("Starting over…")};
        if (m_processingID)
            return NotchRecordingStatus{.label = QStringLiteral("Processing…")};
        if (m_uploading)
            return NotchRecordingStatus{.label = QStringLiteral("Uploading…")};
        return NotchRecordingStatus{.label = QStringLiteral("Finishing…")};
    }
    return std::nullopt;
}

void RecordingController::updateStatus()
{
    if (onStatus)
        onStatus(status());
    publish();
}

void RecordingController::publish()
{
    if (m_publishPending)
        return;
    m_publishPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_publishPending = false;
            Q_EMIT changed();
        },
        Qt::QueuedConnection);
}

// ---- account ----

void RecordingController::accountChanged(const std::optional<QString>& email)
{
    if (email == m_lastEmail)
        return;
    m_lastEmail = email;
    ++m_libraryGeneration;
    m_cloudLibrary.clear();
    closePreview();
    m_setupVisible = false;
    m_accountCleanup = true;
    const int generation = m_libraryGeneration;
    stopSetupPreview(true);
    // The take of the account that left is kept; a later change keeps the flag until its own
    // clean-up ends.
    startDetached([](QPointer<RecordingController> self, int generation) -> QCoro::Task<> {
        co_await self->stop(false);
        if (self && self->m_libraryGeneration == generation)
            self->m_accountCleanup = false;
    }(this, generation));
}

QCoro::Task<> RecordingController::loadLibrary()
{
    const QPointer<RecordingController> self(this);
    const quint64 request = ++m_libraryRequest;
    const int generation = m_libraryGeneration;
    m_libraryLoading = true;
    m_libraryError.reset();
    publish();
    const Outcome<std::vector<CloudRecording>> listed = co_await awaitOutcome(listCloudLibrary());
    if (!self)
        co_return;
    if (request == m_libraryRequest && generation == m_libraryGeneration) {
        if (listed) {
            m_cloudLibrary = listed.value();
        } else {
            if (m_cloud)
                m_cloud->reportAuthenticationFailure(listed.error());
            m_libraryError = describeFailure(listed.error());
        }
    }
    if (request == m_libraryRequest)
        m_libraryLoading = false;
    publish();
}

QCoro::Task<std::vector<CloudRecording>> RecordingController::listCloudLibrary()
{
    if (!m_cloudService)
        throw VelmoCloudError(VelmoCloudError::Code::configuration);
    if (!m_cloud)
        throw VelmoCloudError(VelmoCloudError::Code::authentication);
    // Held for the whole request: the controller may go while it runs.
    const std::shared_ptr<RecordingCloudServing> service = m_cloudService;
    const VelmoCloudController::RecordingIdentity identity = co_await m_cloud->recordingIdentity();
    co_return co_await service->list(identity.token);
}

// ---- pause, stop, restart ----

void RecordingController::pause()
{
    if (!running(m_phase))
        return;
    const bool pausing = m_phase.kind == Kind::recording;
    if (m_engine)
        m_engine->setPaused(pausing);
    setPhase({pausing ? Kind::paused : Kind::recording});
}

QCoro::Task<> RecordingController::stop(bool discard)
{
    if (m_phase.kind == Kind::preparing || m_phase.kind == Kind::countdown) {
        if (const auto cancel = std::exchange(m_cancelStart, {}))
            co_await cancel();
        co_return;
    }
    co_await finishTake(discard, false);
}

void RecordingController::requestRestart()
{
    if (!canRestart() || !m_recordingID)
        return;
    m_restartConfirmationID = m_recordingID;
    m_restartConfirmation = true;
    publish();
}

QCoro::Task<bool> RecordingController::finishTake(bool discard, bool preserveSource)
{
    if (!m_engine || !running(m_phase))
        co_return false;
    bool finished = true;
    QPointer<RecordingController> self(this);
    m_restartConfirmation = false;
    m_restartConfirmationID.reset();
    if (m_cameraOverlay)
        m_cameraOverlay->close();
    setPhase({Kind::saving});
    const QUuid id = *m_recordingID;
    const Outcome<double> stopped = co_await awaitOutcome(m_engine->stop());
    if (!self)
        co_return false;
    if (m_interrupted) {
        m_message = m_message ? *m_message + QLatin1Char(' ') + *m_interrupted : *m_interrupted;
        m_interrupted.reset();
    }
    std::vector<VelmoRecording>& entries = m_library.recordings;
    const auto at = std::find_if(entries.begin(), entries.end(), [&](const VelmoRecording& r) { return r.id == id; });
    if (discard) {
        try {
            removeCaptureFiles(m_library.pathOf(uuidText(id) + QStringLiteral(".capture.mov")));
            if (at != entries.end()) {
                entries.erase(at);
                m_library.persist();
            }
            m_message = QStringLiteral("Recording discarded.");
        } catch (const std::exception& failure) {
            finished = false;
            setError(
                QStringLiteral("Couldn’t finish discarding this take. Check its recovery copy before trying again. ")
                + QString::fromUtf8(failure.what()));
        }
    } else {
        try {
            VelmoRecording final = at != entries.end() ? *at : VelmoRecording{};
            final.id = id;
            if (final.filename.isEmpty())
                final.filename = uuidText(id) + QStringLiteral(".capture.mov");
            final.title =
                QStringLiteral("Recording · ") + QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
            if (!stopped)
                std::rethrow_exception(stopped.error());
            final.duration = stopped.value();
            final.isRecoverable = true;
            if (at != entries.end())
                entries.erase(at);
            entries.insert(entries.begin(), final);
            m_library.selectedID = id;
            m_library.persist();
            if (m_publish)
                co_await m_publish(id);
        } catch (const std::exception& failure) {
            finished = false;
            if (self)
                setError(QStringLiteral("Couldn’t finish the recording. Its temporary recovery copy is kept. ")
                         + QString::fromUtf8(failure.what()));
        }
        if (!self)
            co_return false;
    }
    m_tick.cancel();
    m_engine.reset();
    m_recordingID.reset();
    if (!preserveSource)
        releasePickedSource();
    setPhase({Kind::idle});
    if (!preserveSource && !m_terminating && !m_accountCleanup && onFinished)
        onFinished();
    co_return finished;
}

void RecordingController::removeCaptureFiles(const QString& capture)
{
    for (const QString& path : {capture, RecordingLibrary::studioDirectory(capture)})
        if (m_files.exists(path))
            std::filesystem::remove_all(std::filesystem::path(path.toStdString()));
}

// ---- the Studio draft ----

void RecordingController::setStudioDraft(std::optional<QUuid> editingID, std::shared_ptr<const StudioDraft> draft)
{
    m_studioEditingID = editingID;
    m_studioDraft = std::move(draft);
    scheduleStudioDraftSave();
    publish();
}

void RecordingController::scheduleStudioDraftSave()
{
    const quint64 generation = ++m_draftSaveGeneration;
    m_draftSave.cancel();
    if (!m_studioDraft || !m_studioEditingID)
        return;
    m_draftSave = m_scheduler.after(draftSaveDelay, [this, generation] {
        if (m_draftSaveGeneration != generation)
            return;
        m_draftSave = {};
        flushStudioDraft();
    });
}

bool RecordingController::flushStudioDraft()
{
    ++m_draftSaveGeneration;
    m_draftSave.cancel();
    if (!m_studioEditingID || !m_studioDraft)
        return true;
    const VelmoRecording* entry = m_library.find(*m_studioEditingID);
    if (!entry)
        return true;
    try {
        m_studioDraft->write(RecordingLibrary::studioDirectory(m_library.pathOf(entry->filename)), *entry);
        return true;
    } catch (const std::exception&) {
        m_studioError = draftMessage();
        setError(draftMessage());
        return false;
    }
}

void RecordingController::closePreview()
{
    flushStudioDraft();
    m_studioEditingID.reset();
    m_studioDraft.reset();
    scheduleStudioDraftSave();
    m_studioError.reset();
    publish();
}

// ---- quitting ----

QCoro::Task<> RecordingController::finishForTermination()
{
    QPointer<RecordingController> self(this);
    m_terminating = true;
    m_setupVisible = false;
    closePreview(); // publishes
    stopSetupPreview(true);
    co_await stop(false);
    if (!self)
        co_return;
    releasePickedSource();
    if (hasPendingOperation())
        co_await qCoro(this, &RecordingController::terminationMayProceed);
}

void RecordingController::resumeTerminationIfIdle()
{
    if (m_terminating && !hasPendingOperation())
        Q_EMIT terminationMayProceed();
}

} // namespace velmo

#include "moc_RecordingController.cpp"
