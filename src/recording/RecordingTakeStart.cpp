// The way from the user's start request to a running take: the source listing, the checks,
// the 3-2-1 countdown, the engine, and the undo of all of it when any step fails.

#include "RecordingAccount.h"
#include "RecordingCameraPresenting.h"
#include "RecordingCaptureText.h"
#include "RecordingError.h"
#include "RecordingLibrary.h"
#include "RecordingSetup.h"
#include "RecordingSources.h"
#include "RecordingTake.h"

#include "common/AsyncOutcome.h"
#include "common/SharedFlight.h"
#include "common/UuidText.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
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
struct RecordingTake::StartRun {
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
struct RecordingTake::StartRequest {
    std::optional<RecordingCaptureConfiguration> reused;
    bool cameraTake = false;
    bool chooseOnly = false;
    std::optional<RecordingSource> listed;
    RecordingCaptureOptions options;
};

QString RecordingTake::capturePath(const QUuid& id) const
{
    return m_parts.library.pathOf(uuidText(id) + QStringLiteral(".capture.mov"));
}

void RecordingTake::prepareRecording(bool chooseOnly, std::optional<RecordingCaptureConfiguration> reusing)
{
    if (m_phase.kind != Kind::idle || m_parts.activity.holds(RecordingActivity::Kind::terminating)
        || !m_host.canStart())
        return;
    RecordingSources& sources = m_parts.sources;
    // A camera or microphone asked for that is not there refuses the start at once, saying
    // so each time (a sentence already shown is announced again), rather than counting down
    // to a take that cannot open it.
    if (!reusing && m_services.capture) {
        const MediaCapture& capture = *m_services.capture;
        if (const std::optional<QString> missing =
                RecordingSetup::missingDevice(m_parts.options, sources.selected() == RecordingSources::camera,
                                              capture.cameras(), capture.microphones())) {
            m_host.setError(*missing);
            return;
        }
    }
    if (reusing) {
        sources.select(reusing->sourceID);
    } else if (!m_host.systemPickerAvailable() && sources.selected() != RecordingSources::camera
               && !sources.find(sources.selected())) {
        // Nothing usable is chosen: list again (the listing chooses the first entry) and let
        // the user look before starting.
        m_host.loadSources(true);
        if (!sources.list().empty())
            m_host.setMessage(RecordingCaptureText::chooseSource);
        return;
    }
    StartRequest request{.reused = reusing,
                         .cameraTake = sources.selected() == RecordingSources::camera,
                         .chooseOnly = chooseOnly,
                         .listed = {},
                         .options = {}};
    if (const RecordingSource* listed = sources.find(sources.selected()))
        request.listed = *listed;
    if (reusing) {
        request.options = {.systemAudio = reusing->systemAudio,
                           .microphone = reusing->microphone,
                           .camera = reusing->camera,
                           .cameraID = reusing->cameraID,
                           .microphoneID = reusing->microphoneID};
    } else {
        request.options = m_parts.options;
        request.options.camera = request.options.camera || request.cameraTake;
        request.options.systemAudio = request.options.systemAudio && !request.cameraTake;
    }

    m_host.setError(std::nullopt);
    m_host.setMessage(std::nullopt);
    m_interrupted.reset();
    m_elapsed = 0;
    updateStatus();
    m_focused = false;
    if (!chooseOnly)
        m_host.closePreview();
    setPhase({Kind::preparing});

    auto run = std::make_shared<StartRun>();
    run->ended.start();
    m_cancelStart = [run] { return StartRun::cancelAndWait(run); };
    startDetached(runStart(run, std::move(request)));
}

QCoro::Task<> RecordingTake::runStart(std::shared_ptr<StartRun> run, StartRequest request)
{
    QPointer<RecordingTake> self(this);
    const Outcome<void> started = co_await awaitOutcome(startSteps(run, request));
    if (self && !started) {
        std::exception_ptr failure = started.error();
        if (run->cancelled)
            failure = std::make_exception_ptr(StartCancelled{});
        co_await undoStart(failure, request.reused.has_value());
    }
    run->ended.finish();
}

QCoro::Task<> RecordingTake::countdownTick(const std::shared_ptr<StartRun>& run)
{
    auto wake = std::make_shared<QPromise<void>>();
    QFuture<void> woken = wake->future();
    wake->start();
    run->wake = wake;
    run->tick = m_services.scheduler.after(countdownStep, [wake] { wake->finish(); });
    co_await woken;
}

QCoro::Task<> RecordingTake::startSteps(const std::shared_ptr<StartRun>& run, const StartRequest& request)
{
    QPointer<RecordingTake> self(this);
    const auto check = [&] {
        if (!self || run->cancelled)
            throw StartCancelled{};
    };
    check();
    std::optional<RecordingSource> listed = request.listed;
    if (!request.reused && !request.cameraTake && (request.chooseOnly || !listed)) {
        Q_EMIT willStart();
        std::optional<RecordingSource> picked = co_await m_host.pickSource();
        check();
        if (!picked)
            throw StartCancelled{};
        listed = std::move(picked);
        m_parts.sources.select(RecordingSources::picker);
        if (request.chooseOnly) {
            setPhase({Kind::idle});
            m_cancelStart = {};
            if (!quittingOrChangingAccount())
                Q_EMIT finished();
            m_host.setSetupVisible(true);
            co_return;
        }
    }

    const RecordingAccount::Identity identity = co_await m_parts.account.recordingIdentity();
    check();

    const std::pair<bool, QString> devices[] = {{request.options.microphone, QStringLiteral("Microphone")},
                                                {request.options.camera, QStringLiteral("Camera")}};
    for (const auto& [wanted, name] : devices) {
        if (!wanted)
            continue;
        check();
        const bool microphone = name == QLatin1String("Microphone");
        bool allowed = false;
        if (m_services.capture && microphone)
            allowed = m_services.capture->microphoneAccess();
        else if (m_services.capture)
            allowed = m_services.capture->cameraAccess();
        if (!allowed)
            throw RecordingError(RecordingCaptureText::deviceAccess(name));
    }
    check();

    qint64 available = 0;
    try {
        available = m_services.fs.availableBytes(m_parts.library.directory());
    } catch (const FileError&) {
        // The folder cannot even be reached to ask (a part of its path refused, say): no take
        // could be written there, and no file of a recording exists yet to blame.
        throw RecordingError(RecordingCaptureText::cannotWrite);
    }
    if (available <= leastFreeToStart)
        throw RecordingError(RecordingCaptureText::freeSpace);

    // Statements rather than conditional expressions in this coroutine: GCC 12 may destroy a
    // temporary of a conditional expression twice inside one.
    RecordingCaptureConfiguration configuration;
    if (request.reused) {
        configuration = *request.reused;
    } else {
        std::vector<CaptureDisplay> displays;
        if (m_services.capture)
            displays = m_services.capture->displays();
        const RecordingSource* source = nullptr;
        if (listed)
            source = &*listed;
        configuration = RecordingCaptureConfiguration::build(request.cameraTake, source, m_parts.sources.selected(),
                                                             request.options, displays);
    }

    m_host.setSetupVisible(false);
    Q_EMIT willStart();
    for (int seconds = 3; seconds >= 1; --seconds) {
        setPhase(RecordingPhase::countdown(seconds));
        co_await countdownTick(run);
        check();
    }
    // Cameras are exclusive: the setup's preview lets go of them before the engine opens them.
    // The bubble stays, for the take's own camera.
    const std::shared_ptr<SharedFlight<bool>> previewStopped = m_host.stopSetupPreview(false);
    co_await previewStopped->wait();
    check();

    const QUuid id = QUuid::createUuid();
    m_recordingID = id;

    const Date now = m_services.clock.now();
    VelmoRecording entry;
    entry.id = id;
    entry.title = takeTitle(QDateTime::fromMSecsSinceEpoch(qint64(now.secondsSince1970() * 1000)));
    entry.createdAt = now;
    entry.filename = uuidText(id) + QStringLiteral(".capture.mov");
    entry.cloudAccountID = identity.userID;
    entry.isRecoverable = true;
    entry.effectsAppliedAfterRecording = true;
    m_parts.library.recordings.insert(m_parts.library.recordings.begin(), entry);
    try {
        m_parts.library.persist();
    } catch (const FileError& error) {
        // The folder that holds the list holds the take too: say what stands in the way.
        throw RecordingError(error.storageFull() ? RecordingCaptureText::freeSpace : RecordingCaptureText::cannotWrite);
    }
    // Made only once the folder took the list: a folder that cannot be written is then named
    // as such, rather than by the engine's first file (the Studio sources beside the movie)
    // failing with a sentence about a recording that stopped, which never started.
    m_engine = m_services.engineFactory(configuration, capturePath(id));
    m_activeConfiguration = configuration;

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
        m_engine->setOnCameraPicture([feed = &m_camera](const QImage& picture) { feed->push(picture); });
        if (m_services.cameraOverlay)
            m_services.cameraOverlay->show(m_camera);
    } else if (m_services.cameraOverlay) {
        m_services.cameraOverlay->close();
    }
    RecordingEngine* engine = m_engine.get();
    co_await engine->start();
    check();

    setPhase({Kind::recording});
    m_tick = m_services.scheduler.every(tickInterval, 0, [this, id] { startDetached(watchTake(id)); });
    m_cancelStart = {};
}

QCoro::Task<> RecordingTake::undoStart(std::exception_ptr failure, bool reused)
{
    QPointer<RecordingTake> self(this);
    if (m_engine) {
        RecordingEngine* engine = m_engine.get();
        co_await awaitOutcome(engine->stop());
        if (!self)
            co_return;
    }
    const std::shared_ptr<SharedFlight<bool>> previewStopped = m_host.stopSetupPreview(true);
    co_await previewStopped->wait();
    if (!self)
        co_return;
    // A capture that already holds pictures is kept with its entry; an empty one goes.
    RecordingLibrary& library = m_parts.library;
    const VelmoRecording* entry = nullptr;
    if (m_recordingID)
        entry = library.find(*m_recordingID);
    if (entry) {
        const QString capture = library.pathOf(entry->filename);
        const std::optional<qint64> size = m_services.fs.fileSize(capture);
        if (!size || *size < smallestKeptCapture) {
            const QUuid id = entry->id;
            try {
                removeCaptureFiles(id, capture);
            } catch (const std::exception&) {}
            std::erase_if(library.recordings, [&](const VelmoRecording& r) { return r.id == id; });
            try {
                library.persist();
            } catch (const std::exception&) {}
        }
    }
    if (m_services.cameraOverlay)
        m_services.cameraOverlay->close();
    m_recordingID.reset();
    m_engine.reset();
    m_activeConfiguration.reset();
    setPhase({Kind::idle});
    m_cancelStart = {};
    m_host.releasePickedSource();
    if (!startWasCancelled(failure)) {
        QString sentence = sentenceOf(failure, RecordingCaptureText::selectSource);
        if (reused)
            sentence = RecordingCaptureText::freshTakePrefix + sentence + RecordingCaptureText::freshTakeSuffix;
        m_host.setError(sentence);
    }
    if (!quittingOrChangingAccount()) {
        Q_EMIT finished();
        if (!quittingOrChangingAccount())
            m_host.setSetupVisible(true);
    }
}

} // namespace velmo
