#include "RecordingWriter.h"

#include "CaptureFramePool.h"
#include "CaptureQueue.h"
#include "ContiguousAudio.h"
#include "RecordingTimeline.h"
#include "media/MediaError.h"
#include "media/MediaTime.h"
#include "media/MovieWriter.h"

#include <QFile>
#include <QPainter>

#include <atomic>
#include <cstring>

namespace velmo {

namespace {

constexpr qint64 framePeriod = mediaTimescale / RecordingWriter::framesPerSecond;

using Event = RecordingTakeJournal::Event;

} // namespace

QString RecordingWriter::sentence(Failure failure)
{
    switch (failure) {
    case Failure::videoSetup: return QStringLiteral("This computer couldn’t prepare video recording.");
    case Failure::audioSetup: return QStringLiteral("This computer couldn’t prepare audio recording.");
    case Failure::fileCreation: return QStringLiteral("Couldn’t create the recording file.");
    case Failure::videoWrite: return QStringLiteral("Recording stopped because the file couldn’t be written.");
    case Failure::audioWrite: return QStringLiteral("Couldn’t write the recording’s audio.");
    case Failure::noFrames:
        return QStringLiteral("No screen frames were captured. Try again after allowing screen recording.");
    case Failure::finalize: return QStringLiteral("The recording couldn’t be finalized.");
    }
    return {};
}

struct RecordingWriter::State {
    Configuration configuration;
    Options options;

    // The encoder's side: touched only on `encoder`.
    std::unique_ptr<MovieWriter> movie;
    // Set by the encoder when writing fails; the writer's thread reports it at its next step.
    std::atomic<std::optional<Failure>> movieFailure{std::nullopt};
    std::atomic<qint64> framesInFile = 0;

    // The writer's side: touched only on `queue`.
    std::optional<CaptureFrame> screen;
    std::optional<CaptureFrame> camera;
    RecordingTimeline timeline;
    bool active = true;
    std::optional<qint64> lastVideo;
    std::optional<qint64> lastSystem;
    std::optional<qint64> lastMic;
    ContiguousAudio systemTrack;
    ContiguousAudio micTrack;
    std::optional<QPointF> pointer;
    std::optional<QString> cursorAssetID;
    std::optional<CaptureCursor> pendingCursor;
    bool recordedInitialPointer = false;
    QString cameraCorner = QStringLiteral("bottom-right");
    std::optional<RecordingError> failure;
    std::function<void(const RecordingError&)> onFailure;
    std::unique_ptr<CaptureFramePool> pool;

    std::atomic<qint64> composed = 0;
    std::atomic<qint64> dropped = 0;
    std::atomic<qint64> encoded = 0;

    // Declared last: their threads end first, the writer's before the encoder's.
    std::unique_ptr<CaptureQueue> encoder;
    std::unique_ptr<CaptureQueue> queue;

    int trackOf(bool microphone) const { return microphone && configuration.systemAudio ? 1 : 0; }

    double seconds(qint64 time) const { return mediaSeconds(time); }
    qint64 now() const { return options.clock->now(); }
    qint64 takeTime() const { return timeline.time(now()); }

    void fail(const RecordingError& error)
    {
        active = false;
        queue->stopTimer();
        failure = error;
        if (onFailure)
            onFailure(error);
    }

    // Runs a journal step; false (after failing) when it threw.
    template <typename Step>
    bool journal(Step&& step)
    {
        if (!options.journal)
            return true;
        try {
            step(*options.journal);
            return true;
        } catch (const RecordingError& error) {
            fail(error);
            return false;
        }
    }

    void recordEvent(const Event& event)
    {
        journal([&](RecordingTakeJournal& j) { j.record(event); });
    }

    // The plain picture at the output size: the source scaled to fill it.
    void compose(const QImage& source, QImage& target) const
    {
        if (source.size() == target.size()
            && (source.format() == QImage::Format_ARGB32_Premultiplied || source.format() == QImage::Format_RGB32
                || source.format() == QImage::Format_ARGB32)) {
            const qsizetype row = qsizetype(target.width()) * 4;
            for (int y = 0; y < target.height(); ++y)
                std::memcpy(target.scanLine(y), source.constScanLine(y), size_t(row));
            return;
        }
        QPainter painter(&target);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target.rect(), source);
    }

    // A failure of the movie file stops the take once, like any other.
    void reportMovieFailure()
    {
        const auto failed = movieFailure.load();
        if (failed && active)
            fail(RecordingError(sentence(*failed)));
    }

    void tick()
    {
        reportMovieFailure();
        if (!active || timeline.pausedAt)
            return;
        const std::optional<CaptureFrame>& source = configuration.cameraOnly ? camera : screen;
        if (!source || source->image.isNull())
            return;
        const qint64 now = this->now();
        if (!timeline.start)
            timeline.start = now;
        if (*timeline.start + timeline.removed > now)
            return;
        const qint64 t = now - *timeline.start - timeline.removed;
        if (lastVideo && t <= *lastVideo)
            return;
        if (!recordedInitialPointer && !configuration.cursorEmbedded) {
            bool recorded = journal([&](RecordingTakeJournal& j) {
                j.record(
                    Event{.kind = Event::Kind::cursor, .time = 0, .point = pointer, .cursorAssetID = cursorAssetID});
            });
            if (!recorded)
                return;
            recordedInitialPointer = true;
        }
        std::optional<QImage> buffer = pool->take();
        if (!buffer) {
            ++dropped;
            return;
        }
        if (!journal([&](RecordingTakeJournal& j) { j.appendFrame(*source, camera, t); }))
            return;
        compose(source->image, *buffer);
        if (options.selection && !configuration.cameraOnly) {
            if (auto found = options.selection->frame(*buffer, seconds(t)))
                if (!journal([&](RecordingTakeJournal& j) { j.record(*found); }))
                    return;
        }
        lastVideo = t;
        ++composed;
        encoder->post([this, frame = std::move(*buffer), t] {
            ++encoded;
            if (options.beforeEncodingFrame)
                options.beforeEncodingFrame();
            if (movieFailure.load())
                return;
            try {
                if (movie->appendVideo(frame, t))
                    ++framesInFile;
            } catch (const MediaError&) {
                movieFailure = Failure::videoWrite;
            }
        });
    }

    void writeAudio(int track, CaptureAudio sound, ContiguousAudio::Placement placement)
    {
        encoder->post([this, track, sound = std::move(sound), placement] {
            if (movieFailure.load())
                return;
            try {
                ContiguousAudio::write(*movie, track, sound, placement);
            } catch (const MediaError&) {
                movieFailure = Failure::audioWrite;
            }
        });
    }

    void audio(CaptureAudio sound, bool microphone)
    {
        reportMovieFailure();
        if (!active || sound.samples.isEmpty() || sound.samples.size() % CaptureAudio::channels != 0)
            return;
        if (microphone ? !configuration.microphone : !configuration.systemAudio)
            return;
        if (!timeline.start || timeline.pausedAt || sound.time < *timeline.start + timeline.removed)
            return;
        const qint64 t = sound.time - *timeline.start - timeline.removed;
        std::optional<qint64>& last = microphone ? lastMic : lastSystem;
        if (last && t <= *last)
            return;
        sound.time = t;
        if (!journal([&](RecordingTakeJournal& j) { j.appendAudio(sound, microphone); }))
            return;
        last = t;
        const auto placement = (microphone ? micTrack : systemTrack).place(t, sound.frames());
        if (placement)
            writeAudio(trackOf(microphone), std::move(sound), *placement);
    }

    void pointerSample(std::optional<QPointF> point, std::optional<CaptureCursor> cursor, qint64 at)
    {
        if (!active)
            return;
        if (cursor)
            pendingCursor = std::move(cursor);
        if (timeline.pausedAt)
            return;
        this->pointer = point;
        if (pendingCursor && !configuration.cursorEmbedded) {
            QString id;
            if (!journal([&](RecordingTakeJournal& j) { id = j.storeCursor(*pendingCursor); }))
                return;
            if (options.journal)
                cursorAssetID = id;
            pendingCursor.reset();
        }
        if (timeline.start)
            recordEvent(Event{.kind = Event::Kind::cursor,
                              .time = seconds(timeline.time(at)),
                              .point = point,
                              .cursorAssetID = cursorAssetID});
    }

    double finishTake()
    {
        active = false;
        queue->stopTimer();
        const qint64 duration = takeTime();
        const auto movieFailed = movieFailure.load();
        if (movieFailed && !failure)
            failure = RecordingError(sentence(*movieFailed));
        if (lastVideo && !movieFailed) {
            const qint64 end = std::max(duration, *lastVideo + framePeriod);
            std::promise<bool> closed;
            encoder->post([this, end, &closed] {
                try {
                    movie->finish(end);
                    closed.set_value(true);
                } catch (const MediaError&) {
                    closed.set_value(false);
                }
            });
            const bool completed = closed.get_future().get();
            screen.reset();
            camera.reset();
            if (!completed)
                throw RecordingError(sentence(Failure::finalize));
            if (options.journal)
                options.journal->finish(seconds(duration));
            return seconds(duration);
        }
        // Nothing written, or the file failed: close it, and leave no file that holds no picture.
        std::promise<void> cancelled;
        encoder->post([this, &cancelled] {
            movie->cancel();
            if (framesInFile == 0)
                QFile::remove(configuration.path);
            cancelled.set_value();
        });
        cancelled.get_future().wait();
        throw failure.value_or(RecordingError(sentence(Failure::noFrames)));
    }
};

RecordingWriter::RecordingWriter(const Configuration& configuration, Options options) : d(std::make_unique<State>())
{
    d->configuration = configuration;
    d->options = std::move(options);
    if (!d->options.clock)
        d->options.clock = RecordingClock::steady();
    if (configuration.width < 2 || configuration.height < 2)
        throw RecordingError(sentence(Failure::videoSetup));
    MovieWriter::Settings settings;
    settings.width = configuration.width;
    settings.height = configuration.height;
    settings.frameRate = framesPerSecond;
    settings.keyFrameInterval = 2 * framesPerSecond;
    settings.audioTracks = int(configuration.systemAudio) + int(configuration.microphone);
    settings.fragmentSeconds = fragmentSeconds;
    try {
        d->movie = std::make_unique<MovieWriter>(configuration.path, settings);
    } catch (const MediaError&) {
        throw RecordingError(sentence(Failure::fileCreation));
    }
    d->pool = std::make_unique<CaptureFramePool>(QSize(configuration.width, configuration.height), poolSize);
    d->encoder = std::make_unique<CaptureQueue>(d->options.clock);
    d->queue = std::make_unique<CaptureQueue>(d->options.clock);
}

RecordingWriter::RecordingWriter(const Configuration& configuration) : RecordingWriter(configuration, Options()) {}

RecordingWriter::~RecordingWriter()
{
    d->queue.reset();
    d->encoder.reset();
    if (d->movie)
        d->movie->cancel();
}

void RecordingWriter::startClock()
{
    d->queue->post([s = d.get(), first = d->now()] { s->queue->startTimer(first, framePeriod, [s] { s->tick(); }); });
}

void RecordingWriter::setScreen(CaptureFrame frame)
{
    d->queue->post([s = d.get(), frame = std::move(frame)]() mutable { s->screen = std::move(frame); });
}

void RecordingWriter::setCamera(CaptureFrame frame)
{
    d->queue->post([s = d.get(), frame = std::move(frame)]() mutable { s->camera = std::move(frame); });
}

void RecordingWriter::appendAudio(CaptureAudio sound, bool microphone)
{
    d->queue->post(
        [s = d.get(), sound = std::move(sound), microphone]() mutable { s->audio(std::move(sound), microphone); });
}

void RecordingWriter::recordPointer(std::optional<QPointF> point, std::optional<CaptureCursor> cursor)
{
    d->queue->post([s = d.get(), point, cursor = std::move(cursor), at = d->now()]() mutable {
        s->pointerSample(point, std::move(cursor), at);
    });
}

void RecordingWriter::recordClick(std::optional<QPointF> point)
{
    d->queue->post([s = d.get(), point, at = d->now()] {
        if (s->active && s->timeline.start && !s->timeline.pausedAt)
            s->recordEvent(Event{.kind = Event::Kind::click, .time = s->seconds(s->timeline.time(at)), .point = point});
    });
}

void RecordingWriter::selectionBegan(std::optional<QPointF> point)
{
    d->queue->post([s = d.get(), point, at = d->now()] {
        if (!s->options.selection || !s->active || s->configuration.cameraOnly || !s->timeline.start
            || s->timeline.pausedAt || (!point && !s->configuration.activityFocus))
            return;
        if (auto ended = s->options.selection->began(point, s->seconds(s->timeline.time(at))))
            s->recordEvent(*ended);
    });
}

void RecordingWriter::selectionEnded(std::optional<QPointF> point, int clickCount, bool dragged)
{
    d->queue->post([s = d.get(), point, clickCount, dragged, at = d->now()] {
        if (!s->options.selection || !s->active || s->configuration.cameraOnly || !s->timeline.start
            || s->timeline.pausedAt)
            return;
        s->options.selection->ended(point, s->seconds(s->timeline.time(at)), clickCount, s->configuration.activityFocus,
                                    dragged);
    });
}

void RecordingWriter::focus(std::optional<QPointF> point, double zoom, bool automatic)
{
    d->queue->post([s = d.get(), point, zoom, automatic, at = d->now()] {
        if (!s->active || s->configuration.cameraOnly || s->timeline.pausedAt)
            return;
        s->recordEvent(Event{.kind = point ? Event::Kind::focus : Event::Kind::reset,
                             .time = s->seconds(s->timeline.time(at)),
                             .point = point,
                             .zoom = zoom,
                             .automatic = automatic});
    });
}

void RecordingWriter::setCameraCorner(QString corner)
{
    d->queue->post([s = d.get(), corner = std::move(corner)] {
        s->cameraCorner = corner;
        s->journal([&](RecordingTakeJournal& j) { j.setCameraCorner(corner); });
    });
}

void RecordingWriter::setPaused(bool paused)
{
    d->queue->post([s = d.get(), paused, now = d->now()] {
        if (s->options.selection)
            s->options.selection->reset();
        if (paused)
            s->timeline.pause(now);
        else
            s->timeline.resume(now);
    });
}

std::future<double> RecordingWriter::elapsed()
{
    auto answer = std::make_shared<std::promise<double>>();
    auto future = answer->get_future();
    d->queue->post([s = d.get(), answer] { answer->set_value(s->seconds(s->takeTime())); });
    return future;
}

std::future<double> RecordingWriter::finish()
{
    auto answer = std::make_shared<std::promise<double>>();
    auto future = answer->get_future();
    d->queue->post([s = d.get(), answer] {
        try {
            answer->set_value(s->finishTake());
        } catch (...) {
            answer->set_exception(std::current_exception());
        }
    });
    return future;
}

void RecordingWriter::setOnFailure(std::function<void(const RecordingError&)> onFailure)
{
    d->queue->post([s = d.get(), onFailure = std::move(onFailure)] { s->onFailure = onFailure; });
}

RecordingWriter::Statistics RecordingWriter::statistics() const
{
    return {.composed = d->composed, .dropped = d->dropped, .encoded = d->encoded};
}

void RecordingWriter::waitUntilEncoded()
{
    std::promise<void> done;
    d->queue->post([s = d.get(), &done] { s->encoder->post([&done] { done.set_value(); }); });
    done.get_future().wait();
}

} // namespace velmo
