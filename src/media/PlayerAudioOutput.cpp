#include "PlayerAudioOutput.h"

#include "MediaTime.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

namespace velmo {

namespace {

constexpr int rate = 48000;
constexpr int channels = 2;
constexpr qsizetype bytesPerFrame = channels * qsizetype(sizeof(float));
// What the ring holds: a second of sound, so that a decoder busy with a picture never starves it.
constexpr qsizetype ringFrames = rate;
// What the sink keeps queued at the server: small, since it is how far the sound runs ahead of
// what the clock says is heard when the server cannot tell better.
constexpr qsizetype sinkBytes = rate / 10 * bytesPerFrame;
// A sink that plays nothing for this long while it should has failed. A new stream gets longer
// to start: on a busy machine the sound server can take over a second to begin one, and a sink
// given up on stays silent for the rest of the movie.
constexpr auto stalledAfter = std::chrono::milliseconds(750);
constexpr auto startingWithin = std::chrono::milliseconds(3000);
// How often the sink's position is read on its thread, and how far it is carried on between.
constexpr auto pollEvery = std::chrono::milliseconds(4);
constexpr auto carriedAtMost = std::chrono::milliseconds(20);

using Steady = std::chrono::steady_clock;

// The interleaved samples the sink pulls: silence when the decoder has not kept up, so the
// sound's clock runs on rather than stalling the pictures.
struct Ring {
    mutable std::mutex lock;
    std::vector<float> samples = std::vector<float>(size_t(ringFrames * channels));
    qsizetype head = 0; // first frame to play
    qsizetype count = 0;

    qsizetype room() const
    {
        std::lock_guard guard(lock);
        return ringFrames - count;
    }
    void push(const float* in, qsizetype frames)
    {
        std::lock_guard guard(lock);
        frames = std::min(frames, ringFrames - count);
        for (qsizetype i = 0; i < frames; ++i) {
            const qsizetype at = (head + count + i) % ringFrames;
            samples[size_t(at * 2)] = in[i * 2];
            samples[size_t(at * 2 + 1)] = in[i * 2 + 1];
        }
        count += frames;
    }
    void clear()
    {
        std::lock_guard guard(lock);
        head = count = 0;
    }
    // Fills `frames` frames of `out`, with silence past what there is.
    void pull(float* out, qsizetype frames)
    {
        std::lock_guard guard(lock);
        const qsizetype taken = std::min(frames, count);
        for (qsizetype i = 0; i < taken; ++i) {
            const qsizetype at = (head + i) % ringFrames;
            out[i * 2] = samples[size_t(at * 2)];
            out[i * 2 + 1] = samples[size_t(at * 2 + 1)];
        }
        std::fill(out + taken * 2, out + frames * 2, 0.0f);
        head = (head + taken) % ringFrames;
        count -= taken;
    }
};

class RingDevice final : public QIODevice {
public:
    explicit RingDevice(Ring& ring) : m_ring(ring) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return sinkBytes + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qsizetype frames = qsizetype(maxSize / bytesPerFrame);
        if (frames <= 0)
            return 0;
        std::vector<float> out(size_t(frames * channels));
        m_ring.pull(out.data(), frames);
        std::memcpy(data, out.data(), size_t(frames * bytesPerFrame));
        return frames * bytesPerFrame;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    Ring& m_ring;
};

} // namespace

struct PlayerAudioOutput::State {
    Ring ring;
    QThread thread;
    // Lives on `thread`, as do the sink, the device and the timer.
    QObject* home = nullptr;
    QAudioSink* sink = nullptr;
    RingDevice* device = nullptr;
    QTimer* poll = nullptr;

    std::atomic<bool> available = false;
    // Written on `thread`.
    std::atomic<bool> running = false;
    std::atomic<qint64> heard = 0;
    std::atomic<qint64> heardAt = 0; // steady clock, nanoseconds
    qint64 from = 0;
    qint64 lastProcessed = -1;
    Steady::time_point lastProgress;

    template <class Work>
    void onThread(Work work)
    {
        QMetaObject::invokeMethod(home, work, Qt::BlockingQueuedConnection);
    }

    void fail()
    {
        available = false;
        running = false;
        if (sink)
            sink->stop();
    }

    void readPosition()
    {
        if (!sink || !running)
            return;
        if (sink->error() != QAudio::NoError && sink->error() != QAudio::UnderrunError) {
            fail();
            return;
        }
        const qint64 processed = sink->processedUSecs();
        const Steady::time_point now = Steady::now();
        if (processed != lastProcessed) {
            lastProcessed = processed;
            lastProgress = now;
        } else if (now - lastProgress > (processed > 0 ? stalledAfter : startingWithin)) {
            fail();
            return;
        }
        heard = from + processed * mediaTimescale / 1000000;
        heardAt = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    }

    void open()
    {
        const QAudioDevice output = QMediaDevices::defaultAudioOutput();
        if (output.isNull())
            return;
        QAudioFormat format;
        format.setSampleRate(rate);
        format.setChannelCount(channels);
        format.setSampleFormat(QAudioFormat::Float);
        if (!output.isFormatSupported(format))
            return;
        sink = new QAudioSink(output, format, home);
        sink->setBufferSize(sinkBytes);
        device = new RingDevice(ring);
        device->setParent(home);
        poll = new QTimer(home);
        poll->setInterval(pollEvery);
        QObject::connect(poll, &QTimer::timeout, home, [this] { readPosition(); });
        available = true;
    }
};

PlayerAudioOutput::PlayerAudioOutput() : d(std::make_unique<State>())
{
    d->thread.setObjectName(QStringLiteral("Velmo.player.sound"));
    d->home = new QObject;
    d->home->moveToThread(&d->thread);
    d->thread.start();
    d->onThread([s = d.get()] { s->open(); });
}

PlayerAudioOutput::~PlayerAudioOutput()
{
    d->onThread([s = d.get()] {
        if (s->sink)
            s->sink->stop();
        delete s->sink;
        s->sink = nullptr;
        delete s->poll;
        delete s->device;
    });
    d->thread.quit();
    d->thread.wait();
    // The thread's finished signal could not reach it once the loop had ended.
    delete d->home;
}

bool PlayerAudioOutput::available() const
{
    return d->available;
}

qsizetype PlayerAudioOutput::room() const
{
    return d->ring.room();
}

qsizetype PlayerAudioOutput::buffered() const
{
    return ringFrames - d->ring.room();
}

void PlayerAudioOutput::push(const float* interleaved, qsizetype frames)
{
    d->ring.push(interleaved, frames);
}

void PlayerAudioOutput::clear()
{
    d->ring.clear();
}

void PlayerAudioOutput::start(qint64 from)
{
    if (!d->available)
        return;
    d->onThread([s = d.get(), from] {
        if (!s->sink)
            return;
        s->sink->stop();
        s->from = from;
        s->heard = from;
        s->heardAt = std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch()).count();
        s->lastProcessed = -1;
        s->lastProgress = Steady::now();
        s->sink->start(s->device);
        if (s->sink->error() != QAudio::NoError) {
            s->fail();
            return;
        }
        s->running = true;
        s->poll->start();
    });
}

void PlayerAudioOutput::suspend()
{
    d->onThread([s = d.get()] {
        if (!s->sink || !s->running)
            return;
        s->readPosition();
        s->running = false;
        s->poll->stop();
        s->sink->suspend();
    });
}

void PlayerAudioOutput::resume()
{
    d->onThread([s = d.get()] {
        if (!s->sink || s->sink->state() != QAudio::SuspendedState || !s->available)
            return;
        s->lastProgress = Steady::now();
        s->sink->resume();
        s->running = true;
        s->poll->start();
    });
}

void PlayerAudioOutput::stop()
{
    d->onThread([s = d.get()] {
        s->running = false;
        if (s->poll)
            s->poll->stop();
        if (s->sink)
            s->sink->stop();
    });
    d->ring.clear();
}

std::optional<qint64> PlayerAudioOutput::position() const
{
    if (!d->available || !d->running)
        return std::nullopt;
    const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch()).count();
    const qint64 carried = std::clamp<qint64>(now - d->heardAt, 0, std::chrono::nanoseconds(carriedAtMost).count());
    return d->heard + carried * mediaTimescale / 1'000'000'000;
}

} // namespace velmo
