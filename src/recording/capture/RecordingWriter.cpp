#include "RecordingWriter.h"

#include "CaptureFramePool.h"
#include "CaptureQueue.h"
#include "ContiguousAudio.h"
#include "RecordingSelectionWorker.h"
#include "RecordingTimeline.h"
#include "media/MediaError.h"
#include "media/MediaTime.h"
#include "media/MovieWriter.h"
#include "recording/RecordingCaptureText.h"

#include <QFile>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

namespace velmo {

namespace {

constexpr qint64 framePeriod = mediaTimescale / RecordingWriter::framesPerSecond;

using Event = RecordingTakeJournal::Event;

// Host time of sound frame `frame` of a stretch that begins at 0, and the first frame at or
// after host time `time` into it.
qint64 timeOfFrames(qint64 frames)
{
    return frames * mediaTimescale / CaptureAudio::sampleRate;
}
qint64 framesFrom(qint64 time)
{
    return (time * CaptureAudio::sampleRate + mediaTimescale - 1) / mediaTimescale;
}

// A stretch of host time during which the take ran, and the take time it began at.
struct LiveSpan {
    qint64 hostBegin = 0;
    qint64 hostEnd = std::numeric_limits<qint64>::max();
    qint64 takeBegin = 0;
};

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
    case Failure::storageLimit: return RecordingCaptureText::limitReached;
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
    std::atomic<int> framesWithEncoder = 0;

    // The newest pictures, handed over from the sources' threads.
    std::mutex newestLock;
    std::optional<CaptureFrame> newestScreen;
    std::optional<CaptureFrame> newestCamera;

    // How far each sound track has delivered (host time), and where the take ends.
    std::mutex soundLock;
    std::condition_variable soundArrived;
    std::array<qint64, 2> soundReached{std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::min()};
    std::optional<qint64> endHost;

    // Whether the clock was started, and the first picture composed, for waitForFirstPicture.
    std::atomic<bool> clockStarted = false;
    std::mutex firstPictureLock;
    std::condition_variable firstPictureComposed;
    bool anyPicture = false;

    // The writer's side: touched only on `queue`.
    std::optional<CaptureFrame> screen;
    std::optional<CaptureFrame> camera;
    RecordingTimeline timeline;
    std::vector<LiveSpan> live;
    bool ended = false;
    bool active = true;
    bool storageFull = false;
    std::optional<qint64> lastVideo;
    std::array<ContiguousAudio, 2> tracks{}; // by trackOf()
    std::optional<QPointF> pointer;
    std::optional<QString> cursorAssetID;
    std::optional<CaptureCursor> pendingCursor;
    bool recordedInitialPointer = false;
    QString cameraCorner = QStringLiteral("bottom-right");
    std::optional<RecordingError> failure;
    std::function<void(const RecordingError&)> onFailure;
    std::unique_ptr<CaptureFramePool> pool;
    // The last picture scaled to the movie's size, and the cache key of the picture it was
    // scaled from: a tick with no new picture hands it on again instead of scaling anew, and
    // the movie's encoder then reuses its conversion too.
    QImage lastComposed;
    std::optional<qint64> lastComposedFrom;
    // When the last tick ran, whether the next one was asked for by a picture's arrival, the
    // cache key of the last picture composed, and whether the composition timer runs.
    std::optional<qint64> lastTickHost;
    bool arrivalTick = false;
    std::optional<qint64> lastTickedFrom;
    bool clockRunning = false;
    int inFlight = 2;

    std::atomic<qint64> composed = 0;
    std::atomic<qint64> dropped = 0;
    std::atomic<qint64> encoded = 0;
    std::atomic<qint64> gapFrames = 0;

    // The text-selection detector of a screen take, on a thread of its own.
    std::unique_ptr<RecordingSelectionWorker> selection;
    // Declared last: their threads end first, the writer's before the encoder's.
    std::unique_ptr<CaptureQueue> encoder;
    std::unique_ptr<CaptureQueue> queue;

    int trackOf(bool microphone) const { return microphone && configuration.systemAudio ? 1 : 0; }
    bool records(bool microphone) const { return microphone ? configuration.microphone : configuration.systemAudio; }

    double seconds(qint64 time) const { return mediaSeconds(time); }
    qint64 now() const { return options.clock->now(); }
    // The clock's time `ago` before now.
    qint64 before(std::chrono::nanoseconds ago) const
    {
        using MediaTicks = std::chrono::duration<qint64, std::ratio<1, mediaTimescale>>;
        return now() - std::chrono::duration_cast<MediaTicks>(std::max(ago, std::chrono::nanoseconds(0))).count();
    }
    qint64 takeTime() const { return timeline.time(now()); }

    void fail(const RecordingError& error)
    {
        active = false;
        queue->stopTimer();
        failure = error;
        if (error.errorDescription() == sentence(Failure::storageLimit))
            storageFull = true;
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

    static bool encodable(const QImage& image)
    {
        return image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_RGB32
               || image.format() == QImage::Format_ARGB32;
    }

    // The plain picture at the output size: the source scaled to fill it.
    static void compose(const QImage& source, QImage& target)
    {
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

    static Failure writeFailure(const MediaError& error, Failure otherwise)
    {
        return error.storageFull() ? Failure::storageLimit : otherwise;
    }

    void takeNewest()
    {
        std::lock_guard guard(newestLock);
        if (newestScreen)
            screen = std::move(newestScreen);
        if (newestCamera)
            camera = std::move(newestCamera);
        newestScreen.reset();
        newestCamera.reset();
    }

    void tick()
    {
        const bool byArrival = std::exchange(arrivalTick, false);
        lastTickHost = now();
        reportMovieFailure();
        takeNewest();
        if (active && !journalSelections())
            return;
        if (!active || ended || timeline.pausedAt)
            return;
        const std::optional<CaptureFrame>& source = configuration.cameraOnly ? camera : screen;
        if (!source || source->image.isNull())
            return;
        const qint64 now = this->now();
        if (!timeline.start) {
            timeline.start = now;
            live.push_back({.hostBegin = now});
        }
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
        // A picture of the movie's size goes to the encoder as it is (it shares its pixels);
        // another is scaled into a buffer of the pool.
        const bool direct =
            source->image.size() == QSize(configuration.width, configuration.height) && encodable(source->image);
        if (framesWithEncoder.load() >= inFlight) {
            dropFrame(*source, t);
            return;
        }
        QImage frame;
        const bool again = !direct && lastComposedFrom == source->image.cacheKey() && !lastComposed.isNull();
        if (direct) {
            frame = source->image;
        } else if (again) {
            frame = lastComposed;
        } else {
            std::optional<QImage> buffer = pool->take();
            if (!buffer) {
                dropFrame(*source, t);
                return;
            }
            frame = std::move(*buffer);
        }
        if (!journal([&](RecordingTakeJournal& j) { j.appendFrame(*source, camera, t); }))
            return;
        if (!direct && !again) {
            compose(source->image, frame);
            lastComposed = frame;
            lastComposedFrom = source->image.cacheKey();
        }
        showToSelection(source->image, t);
        if (!lastVideo) {
            {
                std::lock_guard guard(firstPictureLock);
                anyPicture = true;
            }
            firstPictureComposed.notify_all();
        }
        lastVideo = t;
        // After a new picture composed as it came, the timer repeats it only when the next one
        // is more than half an interval late: one that comes on time is composed as it comes,
        // never racing a repeat due at the same moment.
        const bool fresh = source->image.cacheKey() != lastTickedFrom;
        lastTickedFrom = source->image.cacheKey();
        if (fresh && byArrival)
            queue->startTimer(now + framePeriod + framePeriod / 2, framePeriod, [this] { tick(); });
        ++composed;
        ++framesWithEncoder;
        encoder->post([this, frame = std::move(frame), t] {
            ++encoded;
            if (options.beforeEncodingFrame)
                options.beforeEncodingFrame();
            if (!movieFailure.load()) {
                try {
                    if (movie->appendVideo(frame, t))
                        ++framesInFile;
                } catch (const MediaError& error) {
                    movieFailure = writeFailure(error, Failure::videoWrite);
                }
            }
            --framesWithEncoder;
        });
    }

    // A new picture is composed as it arrives rather than at the next tick of the timer, which
    // then only repeats the last picture when the next is late: a timer of its own phase would
    // otherwise show some pictures late and skip others that came between two of its ticks.
    // Never sooner than half an interval after the last tick.
    void pictureArrived()
    {
        if (!clockRunning || !active || ended || timeline.pausedAt)
            return;
        {
            // A tick that came first has taken it already.
            std::lock_guard guard(newestLock);
            if (!(configuration.cameraOnly ? newestCamera : newestScreen))
                return;
        }
        const qint64 due = lastTickHost ? std::max(now(), *lastTickHost + framePeriod / 2) : now();
        arrivalTick = true;
        queue->startTimer(due, framePeriod, [this] { tick(); });
    }

    // The picture of every tick, composed or dropped, goes to the selection detector as the
    // source delivered it (the detector makes a small snapshot of its own): a busy encoder
    // drops ticks just after a selection, when the screen often stays still, and those are
    // the moments the detector needs.
    void showToSelection(const QImage& picture, qint64 t)
    {
        if (selection)
            selection->frame(picture, seconds(t));
    }

    // What the selection detector found since the last step goes to the journal; false once
    // the journal failed.
    bool journalSelections()
    {
        if (!selection)
            return true;
        for (const Event& found : selection->takeFound())
            if (!journal([&](RecordingTakeJournal& j) { j.record(found); }))
                return false;
        return true;
    }

    // A tick whose frame the movie cannot take.
    void dropFrame(const CaptureFrame& source, qint64 t)
    {
        ++dropped;
        showToSelection(source.image, t);
    }

    void writeAudio(int track, CaptureAudio sound, ContiguousAudio::Placement placement)
    {
        encoder->post([this, track, sound = std::move(sound), placement] {
            if (movieFailure.load())
                return;
            try {
                ContiguousAudio::write(*movie, track, sound, placement);
            } catch (const MediaError& error) {
                movieFailure = writeFailure(error, Failure::audioWrite);
            }
        });
    }

    void noteSoundReached(bool microphone, qint64 host)
    {
        {
            std::lock_guard guard(soundLock);
            qint64& reached = soundReached[size_t(trackOf(microphone))];
            reached = std::max(reached, host);
        }
        soundArrived.notify_all();
    }

    // Places a stretch by its samples' host times: what falls inside the take's live spans
    // goes to the track at its take time, the rest (before the first frame, in a pause, after
    // the end) is cut off sample by sample.
    void audio(CaptureAudio sound, bool microphone)
    {
        reportMovieFailure();
        if (sound.samples.isEmpty() || sound.samples.size() % CaptureAudio::channels != 0 || !records(microphone))
            return;
        const qsizetype frames = sound.frames();
        noteSoundReached(microphone, sound.time + timeOfFrames(frames));
        if (!active)
            return;
        if (sound.gap)
            gapFrames += frames;
        for (const LiveSpan& span : live) {
            const qint64 from = std::max(span.hostBegin, sound.time) - sound.time;
            const qint64 to = std::min(span.hostEnd, sound.time + timeOfFrames(frames)) - sound.time;
            if (to <= from)
                continue;
            const qsizetype first = qsizetype(framesFrom(from));
            const qsizetype last = std::min<qsizetype>(frames, qsizetype(framesFrom(to)));
            if (last <= first)
                continue;
            CaptureAudio piece{.samples = first == 0 && last == frames
                                              ? sound.samples
                                              : sound.samples.mid(first * CaptureAudio::channels,
                                                                  (last - first) * CaptureAudio::channels),
                               .time = span.takeBegin + sound.time + timeOfFrames(first) - span.hostBegin,
                               .gap = sound.gap};
            if (!journal([&](RecordingTakeJournal& j) { j.appendAudio(piece, microphone); }))
                return;
            const int track = trackOf(microphone);
            if (const auto placement = tracks[size_t(track)].place(piece.time, piece.frames()))
                writeAudio(track, std::move(piece), *placement);
        }
    }

    void pause(qint64 at)
    {
        if (!timeline.start || timeline.pausedAt || ended)
            return;
        timeline.pause(at);
        live.back().hostEnd = std::max(at, live.back().hostBegin);
    }

    void resume(qint64 at)
    {
        if (!timeline.pausedAt || ended)
            return;
        timeline.resume(at);
        live.push_back({.hostBegin = at, .takeBegin = timeline.time(at)});
    }

    void end(qint64 at)
    {
        if (ended)
            return;
        ended = true;
        queue->stopTimer();
        if (timeline.start && !timeline.pausedAt) {
            timeline.pause(at); // the take's clock stands at its end from now on
            live.back().hostEnd = std::max(at, live.back().hostBegin);
        }
    }

    void pointerSample(std::optional<QPointF> point, std::optional<CaptureCursor> cursor, qint64 at)
    {
        if (!active || ended)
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

    // Runs `step` on the encoder's thread and waits for it.
    template <typename Step>
    auto onEncoder(Step&& step)
    {
        std::packaged_task<decltype(step())()> task(std::forward<Step>(step));
        auto done = task.get_future();
        encoder->post([&task] { task(); });
        return done.get();
    }

    double finishTake()
    {
        end(now());
        // What the detector finds in the pictures it was handed before the end is the take's.
        if (selection) {
            selection->drain();
            if (active)
                journalSelections();
        }
        active = false;
        const qint64 duration = timeline.time(now());
        const auto movieFailed = movieFailure.load();
        if (movieFailed == Failure::storageLimit)
            storageFull = true;
        if (movieFailed && !failure)
            failure = RecordingError(sentence(*movieFailed));
        if (lastVideo && (!movieFailed || storageFull)) {
            // Every sound track reaches the end of the take.
            for (int track = 0; track < int(configuration.systemAudio) + int(configuration.microphone); ++track)
                if (const auto padding = tracks[size_t(track)].padTo(duration))
                    writeAudio(track, CaptureAudio{}, *padding);
            const qint64 end = std::max(duration, *lastVideo + framePeriod);
            // A full disk keeps what reached the file: its fragments play as they stand.
            const std::optional<qint64> kept = onEncoder([this, end]() -> std::optional<qint64> {
                try {
                    if (!movieFailure.load()) {
                        movie->finish(end);
                        return end;
                    }
                } catch (const MediaError& error) {
                    if (!error.storageFull())
                        return std::nullopt;
                }
                const std::optional<qint64> written = movie->writtenVideoEnd();
                movie->cancel();
                return written.value_or(0);
            });
            screen.reset();
            camera.reset();
            lastComposed = QImage();
            if (!kept)
                throw RecordingError(sentence(Failure::finalize));
            const bool whole = *kept == end;
            const double length = seconds(whole ? duration : std::min(*kept, duration));
            if (options.journal) {
                try {
                    options.journal->finish(length);
                } catch (const RecordingError&) {
                    // The Studio sources of a take stopped by a full disk stay as they are:
                    // loading rebuilds their project from the journal.
                    if (!storageFull && whole)
                        throw;
                }
            }
            return length;
        }
        // Nothing written, or the file failed: close it, and leave no file that holds no picture.
        onEncoder([this] {
            movie->cancel();
            if (framesInFile == 0)
                QFile::remove(configuration.path);
        });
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
    settings.keyFrameInterval = int(keyFrameSeconds * framesPerSecond);
    settings.keyFrameSeconds = keyFrameSeconds;
    settings.lowDelay = true;
    settings.write = d->options.movieWrite;
    settings.audioTracks = int(configuration.systemAudio) + int(configuration.microphone);
    // Every key frame starts a fragment.
    settings.fragmentSeconds = keyFrameSeconds / 2;
    if (d->options.journal) {
        if (std::optional<QString> copy = d->options.journal->sourceMovieCopy()) {
            // The Studio's source movie holds the same pictures and sound: encoded once for
            // both files, with the microphone's track first there.
            MovieWriter::Settings::Copy source{.path = std::move(*copy), .audioTracks = {}};
            for (const bool microphone : {true, false})
                if (d->records(microphone))
                    source.audioTracks.push_back(d->trackOf(microphone));
            settings.copy = std::move(source);
        }
    }
    try {
        d->movie = std::make_unique<MovieWriter>(configuration.path, settings);
    } catch (const MediaError&) {
        throw RecordingError(sentence(Failure::fileCreation));
    }
    d->inFlight = framesInFlight(QSize(configuration.width, configuration.height));
    // One buffer more than may be with the encoder: the last composed picture is kept for
    // the ticks that repeat it.
    d->pool = std::make_unique<CaptureFramePool>(QSize(configuration.width, configuration.height), d->inFlight + 1);
    if (d->options.selection && !configuration.cameraOnly)
        d->selection = std::make_unique<RecordingSelectionWorker>(d->options.selection);
    d->encoder = std::make_unique<CaptureQueue>(d->options.clock);
    d->queue = std::make_unique<CaptureQueue>(d->options.clock);
}

RecordingWriter::RecordingWriter(const Configuration& configuration) : RecordingWriter(configuration, Options()) {}

int RecordingWriter::framesInFlight(QSize size)
{
    constexpr qint64 bytes = 24LL << 20;
    const qint64 frame = std::max<qint64>(qint64(size.width()) * size.height() * 4, 1);
    return int(std::clamp<qint64>(bytes / frame, 2, 6));
}

RecordingWriter::~RecordingWriter()
{
    d->queue.reset();
    d->encoder.reset();
    if (d->movie)
        d->movie->cancel();
}

void RecordingWriter::startClock()
{
    d->clockStarted = true;
    d->queue->post([s = d.get(), first = d->now()] {
        if (!s->active || s->ended)
            return;
        s->clockRunning = true;
        s->queue->startTimer(first, framePeriod, [s] { s->tick(); });
    });
}

void RecordingWriter::setScreen(CaptureFrame frame)
{
    {
        std::lock_guard guard(d->newestLock);
        d->newestScreen = std::move(frame);
    }
    if (!d->configuration.cameraOnly)
        d->queue->post([s = d.get()] { s->pictureArrived(); });
}

void RecordingWriter::setCamera(CaptureFrame frame)
{
    {
        std::lock_guard guard(d->newestLock);
        d->newestCamera = std::move(frame);
    }
    if (d->configuration.cameraOnly)
        d->queue->post([s = d.get()] { s->pictureArrived(); });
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

void RecordingWriter::recordClick(std::optional<QPointF> point, std::chrono::nanoseconds ago)
{
    d->queue->post([s = d.get(), point, at = d->before(ago)] {
        if (s->active && s->timeline.start && !s->timeline.pausedAt)
            s->recordEvent(Event{.kind = Event::Kind::click, .time = s->seconds(s->timeline.time(at)), .point = point});
    });
}

void RecordingWriter::selectionBegan(std::optional<QPointF> point, std::chrono::nanoseconds ago)
{
    d->queue->post([s = d.get(), point, at = d->before(ago)] {
        if (!s->selection || !s->active || !s->timeline.start || s->timeline.pausedAt
            || (!point && !s->configuration.activityFocus))
            return;
        s->selection->began(point, s->seconds(s->timeline.time(at)));
    });
}

void RecordingWriter::selectionEnded(std::optional<QPointF> point, int clickCount, bool dragged,
                                     std::chrono::nanoseconds ago)
{
    d->queue->post([s = d.get(), point, clickCount, dragged, at = d->before(ago)] {
        if (!s->selection || !s->active || !s->timeline.start || s->timeline.pausedAt)
            return;
        s->selection->ended(point, s->seconds(s->timeline.time(at)), clickCount, s->configuration.activityFocus,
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
        s->takeNewest();
        if (s->selection)
            s->selection->reset();
        if (paused)
            s->pause(now);
        else
            s->resume(now);
    });
}

void RecordingWriter::endTake()
{
    const qint64 at = d->now();
    {
        std::lock_guard guard(d->soundLock);
        if (d->endHost)
            return;
        d->endHost = at;
    }
    d->queue->post([s = d.get(), at] { s->end(at); });
}

bool RecordingWriter::waitForSound(std::chrono::milliseconds limit)
{
    std::unique_lock lock(d->soundLock);
    if (!d->endHost)
        return true;
    const qint64 end = *d->endHost;
    return d->soundArrived.wait_for(lock, limit, [&] {
        for (bool microphone : {false, true})
            if (d->records(microphone) && d->soundReached[size_t(d->trackOf(microphone))] < end)
                return false;
        return true;
    });
}

bool RecordingWriter::waitForFirstPicture(std::chrono::milliseconds limit)
{
    if (!d->clockStarted.load())
        return false;
    std::unique_lock lock(d->firstPictureLock);
    return d->firstPictureComposed.wait_for(lock, limit, [&] { return d->anyPicture; });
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
    return {.composed = d->composed, .dropped = d->dropped, .encoded = d->encoded, .gapFrames = d->gapFrames};
}

void RecordingWriter::waitUntilEncoded()
{
    std::promise<void> done;
    d->queue->post([s = d.get(), &done] { s->encoder->post([&done] { done.set_value(); }); });
    done.get_future().wait();
    if (d->selection)
        d->selection->drain();
}

} // namespace velmo
