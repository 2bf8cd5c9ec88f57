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
// A sink that has played and then plays nothing for this long has stopped (the server went
// away, or the device, or a stream that underran never began again): it is failed, and the
// player starts it afresh while its pictures play on.
constexpr auto stalledAfter = std::chrono::milliseconds(1000);
// A stream made that plays nothing for this long never will: it is failed too.
constexpr auto silentStartAfter = std::chrono::milliseconds(2000);
// How often the sink is fed and its position read, and how far the position is carried on
// between two readings.
constexpr auto pollEvery = std::chrono::milliseconds(4);
constexpr auto carriedAtMost = std::chrono::milliseconds(20);

using Steady = std::chrono::steady_clock;

qint64 nanosecondsNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch()).count();
}

// The interleaved samples for the sink. Where it is asked for more than it holds it hands out
// silence, and passes over as much of what is pushed next: the sound arriving late is dropped
// rather than heard late.
struct Ring {
    mutable std::mutex lock;
    std::vector<float> samples = std::vector<float>(size_t(ringFrames * channels));
    qsizetype head = 0; // first frame to play
    qsizetype count = 0;
    qsizetype late = 0; // frames of silence handed out in place of sound still to come

    qsizetype room() const
    {
        std::lock_guard guard(lock);
        return ringFrames - count;
    }
    qsizetype held() const
    {
        std::lock_guard guard(lock);
        return count;
    }
    void push(const float* in, qsizetype frames)
    {
        std::lock_guard guard(lock);
        const qsizetype dropped = std::min(late, frames);
        late -= dropped;
        in += dropped * 2;
        frames = std::min(frames - dropped, ringFrames - count);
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
        head = count = late = 0;
    }
    // Passes over `frames`: those held first, the rest from what is pushed next.
    void drop(qsizetype frames)
    {
        std::lock_guard guard(lock);
        const qsizetype held = std::min(frames, count);
        head = (head + held) % ringFrames;
        count -= held;
        late += frames - held;
    }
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
        late += frames - taken;
    }
};

} // namespace

struct PlayerAudioOutput::Output {
    Ring ring;
    QThread thread;
    // Lives on `thread`, as do the sink, its device and the timer.
    QObject* home = nullptr;
    QAudioSink* sink = nullptr;
    QIODevice* io = nullptr;
    QTimer* poll = nullptr;

    // Raised by every start and stop: work asked for under an older one is not done.
    std::atomic<quint64> ticket = 0;
    std::atomic<int> state = int(PlayerSound::State::stopped);
    std::atomic<bool> held = false;
    std::atomic<qint64> heard = 0;
    std::atomic<qint64> heardAt = 0; // steady clock, nanoseconds
    // Media time passed over since the last start (discard): heard that much later.
    std::atomic<qint64> skipped = 0;

    // Written on `thread`.
    quint64 running = 0; // the ticket the sink was started under
    qint64 from = 0;
    // What the sink said it had processed as it started: a sink whose count goes on from an
    // earlier stream must not put the clock that far ahead.
    qint64 processedAtStart = 0;
    qint64 lastProcessed = -1;
    Steady::time_point lastProgress;
    std::vector<char> unwritten; // taken from the ring, not yet taken by the sink
    std::vector<float> scratch;

    template <class Work>
    void later(Work work)
    {
        QMetaObject::invokeMethod(home, std::move(work), Qt::QueuedConnection);
    }

    void set(quint64 asked, PlayerSound::State to)
    {
        int expected = state.load();
        // Only for the start still wanted: a stop or a newer start decides for itself.
        while (ticket.load() == asked && !state.compare_exchange_weak(expected, int(to))) {}
    }

    void dropSink()
    {
        if (poll)
            poll->stop();
        if (sink) {
            sink->stop();
            delete sink;
        }
        sink = nullptr;
        io = nullptr;
        running = 0;
        unwritten.clear();
    }

    bool makeSink()
    {
        const QAudioDevice output = QMediaDevices::defaultAudioOutput();
        if (output.isNull())
            return false;
        QAudioFormat format;
        format.setSampleRate(rate);
        format.setChannelCount(channels);
        format.setSampleFormat(QAudioFormat::Float);
        if (!output.isFormatSupported(format))
            return false;
        sink = new QAudioSink(output, format, home);
        sink->setBufferSize(sinkBytes);
        return true;
    }

    void begin(quint64 asked, qint64 start)
    {
        if (ticket.load() != asked)
            return;
        // A sink that failed is made again, on the device that is the default now.
        if (sink && sink->error() != QAudio::NoError && sink->error() != QAudio::UnderrunError)
            dropSink();
        if (sink) {
            sink->stop();
            io = nullptr;
            running = 0;
            unwritten.clear();
        }
        if (!sink && !makeSink()) {
            set(asked, PlayerSound::State::failed);
            return;
        }
        from = start;
        heard = start;
        heardAt = nanosecondsNow();
        lastProcessed = -1;
        lastProgress = Steady::now();
        io = sink->start();
        if (!io || sink->error() != QAudio::NoError) {
            dropSink();
            set(asked, PlayerSound::State::failed);
            return;
        }
        processedAtStart = std::max<qint64>(sink->processedUSecs(), 0);
        // A server slow to make the stream took its time above: the wait for sound starts now.
        lastProgress = Steady::now();
        running = asked;
        poll->start();
        feed();
    }

    // Hands the sink what it has room for.
    void feed()
    {
        if (!io || running != ticket.load() || held)
            return;
        qint64 room = sink->bytesFree();
        if (!unwritten.empty()) {
            const qint64 written = io->write(unwritten.data(), qint64(unwritten.size()));
            if (written > 0) {
                unwritten.erase(unwritten.begin(), unwritten.begin() + written);
                room -= written;
            }
            if (!unwritten.empty())
                return;
        }
        const qsizetype frames = qsizetype(std::max<qint64>(room, 0) / bytesPerFrame);
        if (frames <= 0)
            return;
        scratch.resize(size_t(frames * channels));
        ring.pull(scratch.data(), frames);
        const auto* bytes = reinterpret_cast<const char*>(scratch.data());
        const qint64 size = frames * bytesPerFrame;
        const qint64 written = std::max<qint64>(io->write(bytes, size), 0);
        if (written < size)
            unwritten.assign(bytes + written, bytes + size);
    }

    void readPosition()
    {
        if (!sink || !io || running != ticket.load())
            return;
        feed();
        if (sink->error() != QAudio::NoError && sink->error() != QAudio::UnderrunError) {
            dropSink();
            set(ticket.load(), PlayerSound::State::failed);
            return;
        }
        const qint64 processed = std::max<qint64>(sink->processedUSecs() - processedAtStart, 0);
        const Steady::time_point now = Steady::now();
        // A hold is no stall: its time never counts towards one. `held` drops on the caller's
        // thread before the sink here is resumed, so a look between the two must not take the
        // whole pause for a sink that stopped playing.
        if (processed != lastProcessed || held) {
            lastProcessed = processed;
            lastProgress = now;
        } else if ((state.load() == int(PlayerSound::State::playing) && now - lastProgress > stalledAfter)
                   || (state.load() == int(PlayerSound::State::starting) && now - lastProgress > silentStartAfter)) {
            dropSink();
            set(ticket.load(), PlayerSound::State::failed);
            return;
        }
        heard = from + processed * mediaTimescale / 1000000;
        heardAt = nanosecondsNow();
        if (processed > 0 && state.load() == int(PlayerSound::State::starting))
            set(running, PlayerSound::State::playing);
    }
};

PlayerAudioOutput::PlayerAudioOutput() : d(std::make_unique<Output>())
{
    d->thread.setObjectName(QStringLiteral("Velmo.player.sound"));
    d->home = new QObject;
    d->home->moveToThread(&d->thread);
    d->thread.start();
    QMetaObject::invokeMethod(
        d->home,
        [s = d.get()] {
            s->poll = new QTimer(s->home);
            s->poll->setInterval(pollEvery);
            QObject::connect(s->poll, &QTimer::timeout, s->home, [s] { s->readPosition(); });
        },
        Qt::BlockingQueuedConnection);
}

PlayerAudioOutput::~PlayerAudioOutput()
{
    ++d->ticket;
    QMetaObject::invokeMethod(
        d->home,
        [s = d.get()] {
            s->dropSink();
            delete s->poll;
            s->poll = nullptr;
        },
        Qt::BlockingQueuedConnection);
    d->thread.quit();
    d->thread.wait();
    // The thread's finished signal could not reach it once the loop had ended.
    delete d->home;
}

qsizetype PlayerAudioOutput::room() const
{
    return d->ring.room();
}

qsizetype PlayerAudioOutput::buffered() const
{
    return d->ring.held();
}

void PlayerAudioOutput::push(const float* interleaved, qsizetype frames)
{
    d->ring.push(interleaved, frames);
}

void PlayerAudioOutput::discard(qsizetype frames)
{
    if (frames <= 0)
        return;
    d->ring.drop(frames);
    d->skipped += frames * mediaTimescale / rate;
}

void PlayerAudioOutput::start(qint64 from)
{
    const quint64 asked = ++d->ticket;
    d->held = false;
    d->skipped = 0;
    d->state = int(PlayerSound::State::starting);
    d->later([s = d.get(), asked, from] { s->begin(asked, from); });
}

void PlayerAudioOutput::suspend()
{
    d->held = true;
    d->later([s = d.get()] {
        if (s->sink && s->io)
            s->sink->suspend();
    });
}

void PlayerAudioOutput::resume()
{
    d->held = false;
    d->later([s = d.get()] {
        if (!s->sink || !s->io)
            return;
        s->lastProgress = Steady::now();
        if (s->sink->state() == QAudio::SuspendedState)
            s->sink->resume();
        s->feed();
    });
}

void PlayerAudioOutput::stop()
{
    ++d->ticket;
    d->held = false;
    d->state = int(PlayerSound::State::stopped);
    d->ring.clear();
    d->later([s = d.get()] {
        if (s->poll)
            s->poll->stop();
        if (s->sink)
            s->sink->stop();
        s->io = nullptr;
        s->running = 0;
        s->unwritten.clear();
    });
}

PlayerSound::State PlayerAudioOutput::state() const
{
    return PlayerSound::State(d->state.load());
}

std::optional<qint64> PlayerAudioOutput::position() const
{
    if (d->state.load() != int(PlayerSound::State::playing) || d->held)
        return std::nullopt;
    const qint64 carried =
        std::clamp<qint64>(nanosecondsNow() - d->heardAt, 0, std::chrono::nanoseconds(carriedAtMost).count());
    return d->heard + d->skipped + carried * mediaTimescale / 1'000'000'000;
}

} // namespace velmo
