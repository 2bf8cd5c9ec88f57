#include "RecordingDevicePreview.h"

#include "platform/MediaCapture.h"
#include "recording/RecordingError.h"
#include "recording/RecordingMicrophoneMeter.h"

#include <QCoreApplication>
#include <QPointer>

#include <atomic>
#include <coroutine>
#include <mutex>

namespace velmo {

namespace {

// Awaiting it runs `work` on the preview's queue; the awaiting coroutine goes on afterwards on
// the main thread. Kept in a named variable across the wait: GCC 12 mishandles temporaries
// that live across a suspension.
struct OnQueue {
    QThreadPool& queue;
    std::function<void()> work;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        queue.start([work = std::move(work), waiting] {
            work();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
        });
    }
    void await_resume() const noexcept {}
};

} // namespace

// The preview's devices and streams. Its inputs change on the main thread between a stop and
// the next start; the streams are opened and closed only by jobs on the preview's queue. The
// lock keeps the two from ever overlapping, whatever order requests come in.
struct RecordingDevicePreview::Session {
    std::mutex lock;
    std::optional<CaptureDevice> camera;
    std::optional<CaptureDevice> microphone;
    // Where the microphone's sound goes: the meter of the configuration that opened it.
    std::function<void(CaptureAudio)> audioOutput;
    std::unique_ptr<CaptureStream> cameraStream;
    std::unique_ptr<CaptureStream> microphoneStream;
    bool running = false;
    // A stream ended by itself (a camera unplugged while opening).
    std::atomic<bool> ended = false;

    void clearInputs()
    {
        std::lock_guard guard(lock);
        camera.reset();
        microphone.reset();
        audioOutput = {};
    }

    bool hasInputs()
    {
        std::lock_guard guard(lock);
        return camera || microphone;
    }

    bool isRunning()
    {
        std::lock_guard guard(lock);
        return running && !ended;
    }

    // On the queue.
    void start(MediaCapture* capture, RecordingCameraFeed* feed)
    {
        std::lock_guard guard(lock);
        if (running || !capture || (!camera && !microphone))
            return;
        ended = false;
        const auto endedByItself = [this](const QString&) { ended = true; };
        try {
            if (camera) {
                VideoStreamRequest request;
                request.clock = [] { return qint64(0); };
                request.onFrame = [feed](CaptureFrame frame) { feed->push(std::move(frame.image)); };
                request.onStopped = endedByItself;
                cameraStream = capture->camera(camera->id, std::move(request));
            }
            if (microphone) {
                AudioStreamRequest request;
                request.clock = [] { return qint64(0); };
                request.onAudio = audioOutput;
                request.onStopped = endedByItself;
                microphoneStream = capture->microphone(microphone->id, std::move(request));
            }
            running = true;
        } catch (const MediaCaptureError&) {
            closeStreams();
        }
    }

    // On the queue, or when the preview goes.
    void stop()
    {
        std::lock_guard guard(lock);
        closeStreams();
    }

private:
    void closeStreams()
    {
        for (std::unique_ptr<CaptureStream>* stream : {&cameraStream, &microphoneStream})
            if (*stream) {
                (*stream)->stop();
                stream->reset();
            }
        running = false;
    }
};

QString RecordingDevicePreview::accessMessage(Device device)
{
    return device == Device::camera
               ? QStringLiteral("Allow Camera in your desktop’s settings → Privacy & Security, or turn it off.")
               : QStringLiteral("Allow Microphone in your desktop’s settings → Privacy & Security, or turn it off.");
}

QString RecordingDevicePreview::missingMessage(Device device)
{
    return device == Device::camera ? QStringLiteral("No camera is connected. Turn Camera off or connect one.")
                                    : QStringLiteral("No microphone is connected. Turn Microphone off or connect one.");
}

QString RecordingDevicePreview::startMessage()
{
    return QStringLiteral(
        "The selected camera or microphone couldn’t start. Check its connection, or choose another device.");
}

RecordingDevicePreview::RecordingDevicePreview(std::shared_ptr<MediaCapture> capture, QObject* parent)
    : RecordingDevicePreview(std::move(capture), Options{}, parent)
{}

RecordingDevicePreview::RecordingDevicePreview(std::shared_ptr<MediaCapture> capture, Options options, QObject* parent)
    : QObject(parent)
    , m_capture(std::move(capture))
    , m_requestAccess(std::move(options.requestAccess))
    , m_now(std::move(options.now))
    , m_session(std::make_shared<Session>())
{
    m_queue.setMaxThreadCount(1);
}

RecordingDevicePreview::~RecordingDevicePreview()
{
    m_queue.waitForDone();
    m_session->stop();
}

void RecordingDevicePreview::setReady(bool ready)
{
    if (m_ready == ready)
        return;
    m_ready = ready;
    Q_EMIT readyChanged(ready);
}

void RecordingDevicePreview::setLevel(double level)
{
    if (m_level == level)
        return;
    m_level = level;
    Q_EMIT levelChanged(level);
}

std::vector<CaptureDevice> RecordingDevicePreview::cameras() const
{
    return m_capture ? m_capture->cameras() : std::vector<CaptureDevice>{};
}

std::vector<CaptureDevice> RecordingDevicePreview::microphones() const
{
    return m_capture ? m_capture->microphones() : std::vector<CaptureDevice>{};
}

QCoro::Task<bool> RecordingDevicePreview::defaultAccess(Device device)
{
    const std::shared_ptr<MediaCapture> capture = m_capture;
    if (!capture)
        co_return true;
    bool allowed = false;
    OnQueue asked{m_queue, [&allowed, capture, device] {
                      allowed = device == Device::camera ? capture->cameraAccess() : capture->microphoneAccess();
                  }};
    co_await asked;
    co_return allowed;
}

std::optional<CaptureDevice> RecordingDevicePreview::device(Device kind, const QString& id) const
{
    // A chosen device that is gone is missing: another device never stands in for it.
    if (!id.isEmpty()) {
        for (const CaptureDevice& candidate : kind == Device::camera ? cameras() : microphones())
            if (candidate.id == id)
                return candidate;
        return std::nullopt;
    }
    std::optional<CaptureDevice> fallback;
    if (m_capture)
        fallback = kind == Device::camera ? m_capture->defaultCamera() : m_capture->defaultMicrophone();
    return fallback;
}

QCoro::Task<> RecordingDevicePreview::configure(bool camera, bool microphone, QString cameraID, QString microphoneID)
{
    const std::optional<QString> failure =
        co_await apply(camera, microphone, std::move(cameraID), std::move(microphoneID));
    if (failure)
        throw RecordingError(*failure);
}

QCoro::Task<std::optional<QString>> RecordingDevicePreview::apply(bool camera, bool microphone, QString cameraID,
                                                                  QString microphoneID)
{
    const Configuration requested{camera, microphone, std::move(cameraID), std::move(microphoneID)};
    if (m_configuration == requested)
        co_return std::nullopt;
    const quint64 token = ++m_generation;
    m_configuration.reset();
    setReady(false);
    setLevel(0);
    QPointer<RecordingDevicePreview> self(this);
    const std::shared_ptr<Session> session = m_session;
    const auto current = [self, token] { return self && self->m_generation == token; };

    OnQueue stopped{m_queue, [session] { session->stop(); }};
    co_await stopped;
    if (!current())
        co_return std::nullopt;

    // The camera is asked first, then the microphone. Plain statements around each await:
    // GCC 12 mishandles temporaries (a range's initializer list, a conditional of tasks) that
    // live across a suspension.
    const Device kinds[] = {Device::camera, Device::microphone};
    for (const Device kind : kinds) {
        if (!(kind == Device::camera ? camera : microphone))
            continue;
        bool allowed = false;
        if (m_requestAccess)
            allowed = co_await m_requestAccess(kind);
        else
            allowed = co_await defaultAccess(kind);
        if (!current())
            co_return std::nullopt;
        if (!allowed)
            co_return accessMessage(kind);
    }

    session->clearInputs();
    std::optional<CaptureDevice> cameraDevice;
    std::optional<CaptureDevice> microphoneDevice;
    if (camera && !(cameraDevice = device(Device::camera, requested.cameraID)))
        co_return missingMessage(Device::camera);
    if (microphone && !(microphoneDevice = device(Device::microphone, requested.microphoneID)))
        co_return missingMessage(Device::microphone);
    {
        std::lock_guard guard(session->lock);
        session->camera = cameraDevice;
        session->microphone = microphoneDevice;
        if (microphone) {
            // The level of an older configuration never reaches the meter: each report goes
            // to the main thread with its generation, which must still be current there.
            auto meter = std::make_shared<RecordingMicrophoneMeter>(m_now);
            session->audioOutput = [meter, self, token](const CaptureAudio& audio) {
                const std::optional<double> level = meter->receive(audio);
                if (!level)
                    return;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, token, level = *level] {
                        if (self && self->m_generation == token)
                            self->setLevel(level);
                    },
                    Qt::QueuedConnection);
            };
        }
    }

    MediaCapture* capture = m_capture.get();
    RecordingCameraFeed* feed = &m_feed;
    m_mayHoldDevices = true;
    OnQueue started{m_queue, [session, capture, feed] { session->start(capture, feed); }};
    co_await started;
    if (!current())
        co_return std::nullopt;
    if (session->hasInputs() && !session->isRunning())
        co_return startMessage();
    m_configuration = requested;
    setReady(camera);
    co_return std::nullopt;
}

QCoro::Task<> RecordingDevicePreview::stop()
{
    const quint64 token = ++m_generation;
    m_configuration.reset();
    setReady(false);
    setLevel(0);
    // Nothing was opened since the last stop settled: the devices are free already, and a
    // take waiting for them starts at once.
    if (!m_mayHoldDevices)
        co_return;
    QPointer<RecordingDevicePreview> self(this);
    const std::shared_ptr<Session> session = m_session;
    OnQueue stopped{m_queue, [session] { session->stop(); }};
    co_await stopped;
    if (self && self->m_generation == token)
        self->m_mayHoldDevices = false;
}

} // namespace velmo

#include "moc_RecordingDevicePreview.cpp"
