#include "ScreenRecorder.h"

#include "common/AsyncOutcome.h"
#include "platform/MediaCapture.h"
#include "platform/PointerHooks.h"
#include "platform/Scheduler.h"
#include "recording/RecordingCaptureText.h"
#include "recording/RecordingError.h"
#include "recording/capture/CaptureQueue.h"
#include "recording/capture/RecordingStudioCursorSampler.h"
#include "recording/capture/RecordingStudioPointerMonitor.h"
#include "recording/capture/RecordingWriter.h"

#include <QCoroTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>

namespace velmo {

// What the sources' threads share with the engine: whether the one stop has begun, and where
// failures go until then.
struct ScreenRecorder::Shared {
    std::mutex lock;
    std::shared_ptr<StopState> stop;
    std::function<void(const QString&)> onFailure;

    void report(const QString& sentence)
    {
        std::function<void(const QString&)> callback;
        {
            std::lock_guard guard(lock);
            if (stop)
                return; // a source that ends because the take is stopping is no failure
            callback = onFailure;
        }
        if (callback)
            callback(sentence);
    }
};

// The one stop of a take, awaited by every caller.
struct ScreenRecorder::StopState {
    std::atomic<bool> done = false;
    double duration = 0;
    std::exception_ptr failure;
};

namespace {

// Waits on the main thread's event loop until the worker has set `done`. A future watched
// across threads could report one finish twice, which resumed the waiting coroutine twice;
// a flag the main thread looks at cannot.
QCoro::Task<> untilDone(const std::atomic<bool>& done)
{
    while (!done.load(std::memory_order_acquire))
        co_await QCoro::sleepFor(std::chrono::milliseconds(2));
}

} // namespace

namespace {

QString deviceID(const QString& chosen, const std::vector<CaptureDevice>& devices,
                 const std::optional<CaptureDevice>& fallback, const QString& missing)
{
    // A chosen device that is gone is not replaced by another: the user picked that one.
    if (!chosen.isEmpty()) {
        if (std::none_of(devices.begin(), devices.end(), [&](const CaptureDevice& d) { return d.id == chosen; }))
            throw RecordingError(missing);
        return chosen;
    }
    if (!fallback)
        throw RecordingError(missing);
    return fallback->id;
}

} // namespace

QSize ScreenRecorder::fitted(QSize source, QSize limit)
{
    const double width = std::max(source.width(), 1);
    const double height = std::max(source.height(), 1);
    const double scale = std::min({limit.width() / width, limit.height() / height, 1.0});
    const auto side = [scale](double length) { return std::max(int(std::trunc(length * scale)) & ~1, 2); };
    return {side(width), side(height)};
}

ScreenRecorder::ScreenRecorder(const RecordingCaptureConfiguration& configuration, const QString& path,
                               Environment environment)
    : m_configuration(configuration)
    , m_environment(std::move(environment))
    , m_shared(std::make_shared<Shared>())
{
    if (!m_environment.capture)
        throw RecordingError(RecordingCaptureText::selectSource);
    if (!configuration.filter)
        m_configuration.sourceFrame.reset();
    const MediaCapture& capture = *m_environment.capture;
    // The devices are looked up before the movie exists, so that a missing camera leaves no
    // empty capture file behind to be recovered at the next start.
    if (configuration.camera)
        m_cameraID = deviceID(configuration.cameraID, capture.cameras(), capture.defaultCamera(),
                              RecordingCaptureText::noCamera);
    if (configuration.microphone)
        m_microphoneID = deviceID(configuration.microphoneID, capture.microphones(), capture.defaultMicrophone(),
                                  RecordingCaptureText::noMicrophone);

    const QSize source(configuration.width, configuration.height);
    m_writerSize = fitted(source, writerLimit);
    m_streamSize = fitted(source, streamLimit);
    // The pointer is drawn by the Studio only where its positions map into the picture and
    // its shape can be read; otherwise it stays in the pictures.
    m_cursorEmbedded = true;
    if (m_configuration.sourceFrame && m_environment.pointer) {
        RecordingStudioCursorSampler sampler;
        m_cursorEmbedded = !sampler.sample(m_environment.pointer->currentCursor()).has_value();
    }
    m_activityFocus = configuration.filter && !m_configuration.sourceFrame;

    const RecordingWriter::Configuration writing{.path = path,
                                                 .width = m_writerSize.width(),
                                                 .height = m_writerSize.height(),
                                                 .systemAudio = configuration.systemAudio && configuration.filter,
                                                 .microphone = configuration.microphone,
                                                 .cameraOnly = !configuration.filter,
                                                 .activityFocus = m_activityFocus,
                                                 .cursorEmbedded = m_cursorEmbedded};
    RecordingWriter::Options options{.clock = m_environment.clock};
    if (m_environment.journal)
        options.journal = m_environment.journal(RecordingTakeJournal::Take{.capturePath = path,
                                                                           .width = writing.width,
                                                                           .height = writing.height,
                                                                           .cameraOnly = writing.cameraOnly,
                                                                           .cursorEmbedded = m_cursorEmbedded,
                                                                           .microphone = writing.microphone,
                                                                           .systemAudio = writing.systemAudio,
                                                                           .studio = configuration.studio,
                                                                           .autoZoom = configuration.autoZoom,
                                                                           .smoothCursor = configuration.smoothCursor,
                                                                           .cursorScale = configuration.cursorScale,
                                                                           .sourceAtMovieSize =
                                                                               configuration.filter.has_value()
                                                                               && m_streamSize == m_writerSize});
    if (m_environment.selection && configuration.filter)
        options.selection = m_environment.selection();
    m_writer = std::make_unique<RecordingWriter>(writing, std::move(options));
    m_writer->setOnFailure([shared = std::weak_ptr(m_shared)](const RecordingError& failure) {
        if (const auto alive = shared.lock())
            alive->report(failure.errorDescription());
    });
    m_queue = std::make_unique<CaptureQueue>(m_environment.clock);
}

ScreenRecorder::~ScreenRecorder()
{
    m_pointerMonitor.reset();
    // A take dropped without its stop (the application ends) still closes its sources before
    // the writer goes, so nothing delivers into a writer that is gone.
    m_queue->post([this] { closeStreams(); });
    m_queue.reset();
}

QCoro::Task<> ScreenRecorder::onWorker(std::function<void()> job)
{
    struct Outcome {
        std::atomic<bool> done = false;
        std::exception_ptr failure;
    };
    auto outcome = std::make_shared<Outcome>();
    m_queue->post([job = std::move(job), outcome] {
        try {
            job();
        } catch (...) {
            outcome->failure = std::current_exception();
        }
        outcome->done.store(true, std::memory_order_release);
    });
    co_await untilDone(outcome->done);
    if (outcome->failure)
        std::rethrow_exception(outcome->failure);
}

ScreenRecorder::StreamHooks ScreenRecorder::streamHooks() const
{
    // A source ending by itself is a failure of the take, unless the take is stopping.
    return {[clock = m_environment.clock] { return clock->now(); },
            [shared = std::weak_ptr(m_shared)](const QString& reason) {
                if (const auto alive = shared.lock())
                    alive->report(reason);
            }};
}

void ScreenRecorder::openDevices()
{
    MediaCapture& capture = *m_environment.capture;
    const StreamHooks hooks = streamHooks();
    const auto& [clock, ended] = hooks;
    RecordingWriter* writer = m_writer.get();
    try {
        if (m_configuration.camera)
            m_deviceStreams.push_back(
                capture.camera(m_cameraID, VideoStreamRequest{.clock = clock,
                                                              .onFrame =
                                                                  [writer, shown = m_onCameraPicture](CaptureFrame f) {
                                                                      if (shown)
                                                                          shown(f.image);
                                                                      writer->setCamera(std::move(f));
                                                                  },
                                                              .onStopped = ended}));
        if (m_configuration.microphone)
            m_soundStreams.push_back(capture.microphone(
                m_microphoneID,
                AudioStreamRequest{.clock = clock,
                                   .onAudio = [writer](CaptureAudio a) { writer->appendAudio(std::move(a), true); },
                                   .onStopped = ended}));
    } catch (const MediaCaptureError&) {
        throw RecordingError(RecordingCaptureText::devicesDidNotStart);
    }
}

void ScreenRecorder::openScreen()
{
    MediaCapture& capture = *m_environment.capture;
    const StreamHooks hooks = streamHooks();
    const auto& [clock, ended] = hooks;
    RecordingWriter* writer = m_writer.get();
    const RecordingCaptureTarget& target = *m_configuration.filter;
    VideoStreamRequest picture{.size = m_streamSize,
                               .framesPerSecond = RecordingWriter::framesPerSecond,
                               .showsCursor = m_cursorEmbedded,
                               .clock = clock,
                               .onFrame = [writer](CaptureFrame f) { writer->setScreen(std::move(f)); },
                               .onStopped = ended};
    try {
        m_screenStreams.push_back(target.kind == RecordingCaptureTarget::Kind::display
                                      ? capture.display(target.displayID, std::move(picture))
                                      : capture.window(target.windowID, std::move(picture)));
        if (m_configuration.systemAudio)
            m_soundStreams.push_back(capture.systemAudio(
                AudioStreamRequest{.clock = clock,
                                   .onAudio = [writer](CaptureAudio a) { writer->appendAudio(std::move(a), false); },
                                   .onStopped = ended}));
    } catch (const MediaCaptureError& failure) {
        throw RecordingError(QString::fromUtf8(failure.what()));
    }
}

void ScreenRecorder::closePictureStreams()
{
    for (auto* streams : {&m_screenStreams, &m_deviceStreams}) {
        for (const auto& stream : *streams)
            stream->stop();
        streams->clear();
    }
}

void ScreenRecorder::closeStreams()
{
    closePictureStreams();
    for (const auto& stream : m_soundStreams)
        stream->stop();
    m_soundStreams.clear();
}

QCoro::Task<> ScreenRecorder::start()
{
    // The devices, then the screen: a source that can't open stops the engine, so whatever
    // had opened is closed and the empty movie finished, before the failure is passed on.
    const std::pair<bool, void (ScreenRecorder::*)()> steps[] = {
        {m_configuration.camera || m_configuration.microphone, &ScreenRecorder::openDevices},
        {m_configuration.filter.has_value(), &ScreenRecorder::openScreen},
    };
    for (const auto& [wanted, open] : steps) {
        if (!wanted)
            continue;
        const Outcome<void> opened = co_await awaitOutcome(onWorker([this, open] { (this->*open)(); }));
        if (!opened) {
            co_await awaitOutcome(stop());
            std::rethrow_exception(opened.error());
        }
    }
    // The take's time starts only once every source runs, and not at all for a take whose
    // stop came while its sources were opening: its writer is finished already.
    if (!stopBegun())
        m_writer->startClock();
    configurePointerMonitor();
}

bool ScreenRecorder::stopBegun() const
{
    std::lock_guard guard(m_shared->lock);
    return m_shared->stop != nullptr;
}

void ScreenRecorder::configurePointerMonitor()
{
    m_pointerMonitor.reset();
    if (stopBegun() || !m_configuration.filter || !m_environment.pointer)
        return;
    m_pointerMonitor = std::make_unique<RecordingStudioPointerMonitor>(
        *m_environment.pointer, m_environment.scheduler ? *m_environment.scheduler : Scheduler::main());
    // The monitor dies with the engine before the writer does, so its callbacks can reach
    // the writer directly; the writer's calls only queue work on its own thread.
    RecordingWriter* writer = m_writer.get();
    m_pointerMonitor->start(
        m_configuration.sourceFrame,
        RecordingStudioPointerMonitor::Callbacks{
            .onMove = {},
            .onClick = [writer](RecordingStudioPointerMonitor::Point p,
                                std::chrono::nanoseconds ago) { writer->recordClick(p, ago); },
            .onSelectionBegan = [writer](RecordingStudioPointerMonitor::Point p,
                                         std::chrono::nanoseconds ago) { writer->selectionBegan(p, ago); },
            .onSelectionEnded =
                [writer](RecordingStudioPointerMonitor::Point p, int clicks, bool dragged,
                         std::chrono::nanoseconds ago) { writer->selectionEnded(p, clicks, dragged, ago); },
            .onCursor =
                [writer](RecordingStudioPointerMonitor::Point p, std::optional<RecordingStudioCursorSnapshot> c) {
                    writer->recordPointer(p, std::move(c));
                },
            // The windows the picture leaves out are the ones whose clicks the take leaves out.
            .isOwnWindow = [capture = m_environment.capture, hooks = m_environment.pointer](QPointF location) {
                if (!capture)
                    return false;
                const std::vector<quint64> own = capture->excludedWindows();
                if (own.empty())
                    return false;
                const QList<QRectF> frames = hooks->windowFrames(own);
                return std::any_of(frames.begin(), frames.end(),
                                   [&](const QRectF& frame) { return frame.contains(location); });
            }});
}

QCoro::Task<double> ScreenRecorder::stop()
{
    std::shared_ptr<StopState> state;
    bool first = false;
    {
        std::lock_guard guard(m_shared->lock);
        if (!m_shared->stop) {
            m_shared->stop = std::make_shared<StopState>();
            first = true;
        }
        state = m_shared->stop;
    }
    if (first) {
        // The monitor first, then the screen, the devices and last the writer, so the movie
        // is closed only once nothing feeds it any more.
        m_pointerMonitor.reset();
        m_queue->post([this, state] {
            // A take holds at least its first picture, however soon after the start it was
            // stopped. The take ends now; the sound recorded up to here still arrives before
            // the sound streams close, so every track ends with the pictures.
            m_writer->waitForFirstPicture(m_environment.firstPictureWait);
            m_writer->endTake();
            closePictureStreams();
            m_writer->waitForSound(soundDrainLimit);
            closeStreams();
            try {
                state->duration = m_writer->finish().get();
            } catch (...) {
                state->failure = std::current_exception();
            }
            state->done.store(true, std::memory_order_release);
        });
    }
    co_await untilDone(state->done);
    if (state->failure)
        std::rethrow_exception(state->failure);
    co_return state->duration;
}

void ScreenRecorder::setPaused(bool paused)
{
    m_writer->setPaused(paused);
}

QCoro::Task<double> ScreenRecorder::elapsed()
{
    // The writer answers from its own thread within a frame. Read twice a second, the take's
    // clock may wait that long on the main thread; a writer busier than that (finishing)
    // leaves the last answer standing. No wait on another coroutine here: an answer that
    // resumed this one from the worker's completion could arrive twice with this compiler.
    std::future<double> answer = m_writer->elapsed();
    if (answer.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready)
        m_lastElapsed = answer.get();
    co_return m_lastElapsed;
}

void ScreenRecorder::setCameraCorner(const QString& corner)
{
    m_writer->setCameraCorner(corner);
}

void ScreenRecorder::focus(std::optional<QPointF> point, double zoom, bool automatic)
{
    m_writer->focus(point, zoom, automatic);
}

void ScreenRecorder::setOnFailure(std::function<void(const QString&)> onFailure)
{
    std::lock_guard guard(m_shared->lock);
    m_shared->onFailure = std::move(onFailure);
}

} // namespace velmo
