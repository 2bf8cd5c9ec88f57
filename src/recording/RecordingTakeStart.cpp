// The way from the user's start request to a running take: the source listing, the checks,
// the 3-2-1 countdown, the engine, and the undo of all of it when any step fails.

#include "RecordingCameraPresenting.h"
#include "RecordingCaptureText.h"
#include "RecordingController.h"
#include "RecordingError.h"
#include "cloud/VelmoCloudController.h"
#include "cloud/VelmoCloudError.h"
#include "common/AsyncOutcome.h"
#include "common/UuidText.h"
#include "platform/FsProbe.h"
#include "platform/MediaCapture.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDateTime>
#include <QFuture>
#include <QLocale>
#include <QPointer>
#include <QPromise>

namespace velmo {

namespace {

using Kind = RecordingPhase::Kind;

// A start that was stopped: it ends through the undo without a message.
struct StartCancelled : std::exception {
    const char* what() const noexcept override { return "The start was cancelled."; }
};

// Below this a capture holds no picture worth keeping.
constexpr qint64 smallestKeptCapture = 1025;
constexpr double countdownStep = 1;

QString startFailureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const RecordingError& error) {
        return error.errorDescription();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return RecordingCaptureText::selectSource;
    }
}

bool startWasCancelled(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const StartCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

// One start under way: cancelling it wakes a countdown tick at once and lets the next check
// end the start.
struct RecordingController::StartRun {
    bool cancelled = false;
    ScheduledWork tick;
    std::shared_ptr<QPromise<void>> wake;
    QPromise<void> ended;
    QFuture<void> endedFuture = ended.future();

    void cancel()
    {
        cancelled = true;
        tick.cancel();
        if (const auto waiting = std::exchange(wake, {}))
            waiting->finish();
    }
    static QCoro::Task<> cancelAndWait(std::shared_ptr<StartRun> run)
    {
        run->cancel();
        co_await run->endedFuture;
    }
};

// What the start request fixed for the whole start.
struct RecordingController::StartRequest {
    std::optional<RecordingCaptureConfiguration> reused;
    bool cameraTake = false;
    bool chooseOnly = false;
    std::optional<RecordingSource> listed;
    RecordingCaptureOptions options;
};

QString RecordingController::capturePath(const QUuid& id) const
{
    return m_library.pathOf(uuidText(id) + QStringLiteral(".capture.mov"));
}

QCoro::Task<std::optional<RecordingSource>> RecordingController::pickSource()
{
    throw RecordingError(RecordingCaptureText::selectSource);
    co_return std::nullopt;
}

void RecordingController::loadSources(bool requestAccess)
{
    if (!m_allowsCapture || m_loading || m_phase.kind != Kind::idle)
        return;
    m_loading = true;
    if (requestAccess)
        m_error.reset();
    if (const std::optional<QString> sentence =
            m_sources.load(m_capture.get(), requestAccess, QCoreApplication::applicationPid()))
        m_error = sentence;
    m_loading = false;
    publish();
}

std::function<void()> RecordingController::freshTake() const
{
    if (!m_activeConfiguration)
        return {};
    // Starting over records exactly what the replaced take recorded.
    return [self = QPointer<RecordingController>(const_cast<RecordingController*>(this)),
            configuration = *m_activeConfiguration] {
        if (self)
            self->prepareRecording(false, configuration);
    };
}

void RecordingController::prepareRecording(bool chooseOnly, std::optional<RecordingCaptureConfiguration> reusing)
{
    if (m_phase.kind != Kind::idle || m_terminating || !canStart())
        return;
    if (reusing) {
        m_sources.select(reusing->sourceID);
    } else if (!systemPickerAvailable() && m_sources.selected() != RecordingSources::camera
               && !m_sources.find(m_sources.selected())) {
        // Nothing usable is chosen: list again (the listing chooses the first entry) and let
        // the user look before starting.
        loadSources(true);
        if (!m_sources.list().empty())
            m_message = RecordingCaptureText::chooseSource;
        return;
    }
    StartRequest request{.reused = reusing,
                         .cameraTake = m_sources.selected() == RecordingSources::camera,
                         .chooseOnly = chooseOnly,
                         .listed = {},
                         .options = {}};
    if (const RecordingSource* listed = m_sources.find(m_sources.selected()))
        request.listed = *listed;
    if (reusing) {
        request.options = {.systemAudio = reusing->systemAudio,
                           .microphone = reusing->microphone,
                           .camera = reusing->camera,
                           .cameraID = reusing->cameraID,
                           .microphoneID = reusing->microphoneID};
    } else {
        request.options = m_captureOptions;
        request.options.camera = request.options.camera || request.cameraTake;
        request.options.systemAudio = request.options.systemAudio && !request.cameraTake;
    }

    m_error.reset();
    m_message.reset();
    m_interrupted.reset();
    m_elapsed = 0;
    updateStatus();
    m_focused = false;
    if (!chooseOnly)
        closePreview();
    setPhase({Kind::preparing});

    auto run = std::make_shared<StartRun>();
    run->ended.start();
    m_cancelStart = [run] { return StartRun::cancelAndWait(run); };
    startDetached(runStart(run, std::move(request)));
}

QCoro::Task<> RecordingController::runStart(std::shared_ptr<StartRun> run, StartRequest request)
{
    QPointer<RecordingController> self(this);
    const Outcome<void> started = co_await awaitOutcome(startSteps(run, request));
    if (self && !started) {
        std::exception_ptr failure = started.error();
        if (run->cancelled)
            failure = std::make_exception_ptr(StartCancelled{});
        co_await undoStart(failure, request.reused.has_value());
    }
    run->ended.finish();
}

QCoro::Task<> RecordingController::countdownTick(const std::shared_ptr<StartRun>& run)
{
    auto wake = std::make_shared<QPromise<void>>();
    QFuture<void> woken = wake->future();
    wake->start();
    run->wake = wake;
    run->tick = m_scheduler.after(countdownStep, [wake] { wake->finish(); });
    co_await woken;
}

QCoro::Task<> RecordingController::startSteps(const std::shared_ptr<StartRun>& run, const StartRequest& request)
{
    QPointer<RecordingController> self(this);
    const auto check = [&] {
        if (!self || run->cancelled)
            throw StartCancelled{};
    };
    check();
    std::optional<RecordingSource> listed = request.listed;
    if (!request.reused && !request.cameraTake && (request.chooseOnly || !listed)) {
        if (onWillStart)
            onWillStart();
        std::optional<RecordingSource> picked = co_await pickSource();
        check();
        if (!picked)
            throw StartCancelled{};
        listed = std::move(picked);
        m_sources.select(RecordingSources::picker);
        if (request.chooseOnly) {
            setPhase({Kind::idle});
            m_cancelStart = {};
            if (!m_terminating && !m_accountCleanup && onFinished)
                onFinished();
            m_setupVisible = true;
            co_return;
        }
    }

    if (!m_recordingUser && !m_cloud)
        throw VelmoCloudError(VelmoCloudError::Code::authentication);
    QString user;
    if (m_recordingUser) {
        user = co_await m_recordingUser();
    } else {
        const VelmoCloudController::RecordingIdentity identity = co_await m_cloud->recordingIdentity();
        user = identity.userID;
    }
    check();

    const std::pair<bool, QString> devices[] = {{request.options.microphone, QStringLiteral("Microphone")},
                                                {request.options.camera, QStringLiteral("Camera")}};
    for (const auto& [wanted, name] : devices) {
        if (!wanted)
            continue;
        check();
        const bool microphone = name == QLatin1String("Microphone");
        bool allowed = false;
        if (m_capture && microphone)
            allowed = m_capture->microphoneAccess();
        else if (m_capture)
            allowed = m_capture->cameraAccess();
        if (!allowed)
            throw RecordingError(RecordingCaptureText::deviceAccess(name));
    }
    check();

    if (m_fs.availableBytes(directory()) <= leastFreeToStart)
        throw RecordingError(RecordingCaptureText::freeSpace);

    // Statements rather than conditional expressions in this coroutine: GCC 12 may destroy a
    // temporary of a conditional expression twice inside one.
    RecordingCaptureConfiguration configuration;
    if (request.reused) {
        configuration = *request.reused;
    } else {
        std::vector<CaptureDisplay> displays;
        if (m_capture)
            displays = m_capture->displays();
        const RecordingSource* source = nullptr;
        if (listed)
            source = &*listed;
        configuration = RecordingCaptureConfiguration::build(request.cameraTake, source, m_sources.selected(),
                                                             request.options, displays);
    }

    m_setupVisible = false;
    if (onWillStart)
        onWillStart();
    for (int seconds = 3; seconds >= 1; --seconds) {
        setPhase(RecordingPhase::countdown(seconds));
        co_await countdownTick(run);
        check();
    }
    stopSetupPreview(false);
    check();

    const QUuid id = QUuid::createUuid();
    m_recordingID = id;
    m_engine = m_engineFactory(configuration, capturePath(id));
    m_activeConfiguration = configuration;

    const QDateTime now = QDateTime::currentDateTime();
    VelmoRecording entry;
    entry.id = id;
    entry.title = QStringLiteral("Recording · ") + QLocale().toString(now.date(), QLocale::ShortFormat)
                  + QStringLiteral(" ") + QLocale().toString(now.time(), QLocale::ShortFormat);
    entry.createdAt = Date(double(now.toMSecsSinceEpoch()) / 1000);
    entry.filename = uuidText(id) + QStringLiteral(".capture.mov");
    entry.cloudAccountID = user;
    entry.isRecoverable = true;
    entry.effectsAppliedAfterRecording = true;
    m_library.recordings.insert(m_library.recordings.begin(), entry);
    m_library.persist();

    // The engine reports from its own threads; the report is handled here, for this take only.
    m_engine->setOnFailure([self, id](const QString& sentence) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, id, sentence] {
                if (self)
                    self->engineFailed(id, sentence);
            },
            Qt::QueuedConnection);
    });
    m_engine->setCameraCorner(m_cameraCorner);
    // From here the bubble shows the take's own camera (the preview has let it go).
    if (configuration.camera) {
        m_engine->setOnCameraPicture([feed = &m_takeCamera](const QImage& picture) { feed->push(picture); });
        if (m_cameraOverlay)
            m_cameraOverlay->show(m_takeCamera);
    } else if (m_cameraOverlay) {
        m_cameraOverlay->close();
    }
    RecordingEngine* engine = m_engine.get();
    co_await engine->start();
    check();

    setPhase({Kind::recording});
    m_tick = m_scheduler.every(tickInterval, 0, [this, id] { startDetached(watchTake(id)); });
    m_cancelStart = {};
}

QCoro::Task<> RecordingController::undoStart(std::exception_ptr failure, bool reused)
{
    QPointer<RecordingController> self(this);
    if (m_engine) {
        RecordingEngine* engine = m_engine.get();
        co_await awaitOutcome(engine->stop());
        if (!self)
            co_return;
    }
    stopSetupPreview(true);
    // A capture that already holds pictures is kept with its entry; an empty one goes.
    const VelmoRecording* entry = nullptr;
    if (m_recordingID)
        entry = m_library.find(*m_recordingID);
    if (entry) {
        const QString capture = m_library.pathOf(entry->filename);
        const std::optional<qint64> size = m_fs.fileSize(capture);
        if (!size || *size < smallestKeptCapture) {
            const QUuid id = entry->id;
            try {
                removeCaptureFiles(id, capture);
            } catch (const std::exception&) {}
            std::erase_if(m_library.recordings, [&](const VelmoRecording& r) { return r.id == id; });
            try {
                m_library.persist();
            } catch (const std::exception&) {}
        }
    }
    if (m_cameraOverlay)
        m_cameraOverlay->close();
    m_recordingID.reset();
    m_engine.reset();
    m_activeConfiguration.reset();
    setPhase({Kind::idle});
    m_cancelStart = {};
    releasePickedSource();
    if (!startWasCancelled(failure)) {
        m_error = startFailureText(failure);
        if (reused)
            m_error = RecordingCaptureText::freshTakePrefix + *m_error + RecordingCaptureText::freshTakeSuffix;
    }
    if (!m_terminating && !m_accountCleanup) {
        if (onFinished)
            onFinished();
        if (!m_terminating && !m_accountCleanup)
            m_setupVisible = true;
    }
}

} // namespace velmo
