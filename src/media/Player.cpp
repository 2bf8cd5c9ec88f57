#include "Player.h"

#include "MediaTime.h"
#include "PlayerAudioOutput.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace velmo {

namespace {

using Steady = std::chrono::steady_clock;

// Sound read ahead of a seek's picture, so that playing starts with sound queued.
constexpr qint64 soundPrimedAfterSeek = mediaTimescale / 6;
// Below this much queued sound the decoder reads sound before pictures.
constexpr qsizetype soundLow = 48000 / 4;
// Room worth reading sound into.
constexpr qsizetype soundChunkRoom = 4800;
// How far behind the clock the decoder may fall before the item is asked to pass pictures over.
constexpr qint64 fallenBehind = mediaTimescale / 10;
// A tenth of a second: how often playing tells where it is.
constexpr qint64 timeEventEvery = mediaTimescale / 10;
// How long a waiting thread sleeps at most before it looks at the clock again: the clock may
// be the sound's, which wakes nobody.
constexpr auto longestNap = std::chrono::milliseconds(5);
// The clock never runs faster than the wall clock by more than this share, plus a little for
// the reading's own jitter: a sound output whose position leaps (a server's count going on
// from an older stream, a timing update gone wrong) can only ever make pictures wait.
constexpr double fastestClockRate = 1.05;
constexpr qint64 clockJitter = mediaTimescale / 500;
// A sound clock ahead of what the wall clock allows by more than this has run off: the sound
// is started again where the pictures are.
constexpr qint64 soundRanOff = mediaTimescale * 3 / 10;
// Sound heard this much behind the clock (it began late, after the pictures went on without
// it) passes over what it missed, so that what is heard is what is shown.
constexpr qint64 soundBehind = mediaTimescale * 8 / 100;
// A playing sound whose position stands this long no longer holds the pictures: they go on by
// the wall clock until it moves again or the output says it stopped.
constexpr auto soundStandsAtMost = std::chrono::milliseconds(400);
// How often a sound output that failed is started again while the pictures play.
constexpr auto soundRetryEvery = std::chrono::milliseconds(250);

struct Queued {
    QImage image;
    qint64 time = 0;
    quint64 epoch = 0;
    bool afterSeek = false; // the picture at a seek's target: shown at once
};

struct Command {
    Player::ItemMaker maker; // none: clear
    QString failure;
    qint64 start = 0; // where the item opens
};

} // namespace

struct Player::State {
    Events events;
    Options options;

    mutable std::mutex lock;
    std::condition_variable decoderWake;
    std::condition_variable presenterWake;
    bool stopping = false;

    // What the decoder is asked to do next.
    std::optional<Command> command;
    std::optional<qint64> seekTarget;
    // Raised by every seek, replacement and clear: work of an older epoch is dropped.
    quint64 epoch = 0;
    // Raised by every replacement and clear alone.
    quint64 itemEpoch = 0;

    // The item as the decoder has it.
    bool hasItem = false;
    bool itemHasSound = false;
    bool videoEnded = false;
    bool soundEnded = true;
    qint64 lastVideoTime = 0;
    qint64 lastSoundTime = 0;
    // Just past the last sound handed to the output: what its ring holds ends here.
    qint64 soundQueuedEnd = 0;
    std::deque<Queued> queue;

    Status status = Status::unknown;
    qint64 duration = 0;
    bool playing = false;
    // After a seek, time stands still until its picture is shown.
    bool awaitingSeek = false;
    qint64 seekTime = 0;

    // The clock.
    std::unique_ptr<PlayerSound> audio;
    // Playing from a standing clock waits for the sound to begin, until `soundDeadline` at the
    // latest; after that the pictures go on by the wall clock while the sound is started
    // again and again, for as long as they play.
    bool soundWait = false;
    Steady::time_point soundDeadline;
    // When the output was last asked to start, and when it may be asked again after failing.
    Steady::time_point soundAskedAt;
    Steady::time_point nextSoundTry;
    // When the sound's position last moved on.
    Steady::time_point soundMovedAt;
    // The pictures went on by the wall clock while the sound was missing or standing.
    bool byWall = false;
    // What the last `soundMissing` told, and a change still to tell.
    bool soundMissingTold = false;
    std::optional<bool> soundReport;
    bool clockRunning = false;
    qint64 clockBase = 0;
    Steady::time_point clockAnchor;
    // The sound output holds what was queued when it was paused: playing on resumes it.
    bool soundResumable = false;
    // Playing is asked for but waits, the clock standing and the sound not yet started, until
    // the next picture is queued or `prerollUntil` comes.
    bool prerolling = false;
    Steady::time_point prerollUntil;

    qint64 lastTimeEvent = 0;
    Statistics statistics;

    std::thread decoder;
    std::thread presenter;

    Steady::time_point wall() const { return options.clock ? options.clock() : Steady::now(); }

    bool soundOn() const { return itemHasSound && audio; }

    void reportSound(bool missing)
    {
        if (missing == soundMissingTold) {
            soundReport.reset();
            return;
        }
        soundReport = missing;
        presenterWake.notify_all();
    }

    // The output is asked to start with the sound at `at`: what its ring holds before that is
    // passed over (sound queued while it was failing), and sound the decoder has not reached
    // yet is passed over as it comes.
    void startSound(qint64 at, Steady::time_point now)
    {
        const qint64 held = audio->buffered();
        const qint64 head = soundQueuedEnd - held * mediaTimescale / 48000;
        if (at > head)
            audio->discard(qsizetype((at - head) * 48000 / mediaTimescale));
        audio->start(std::max(at, head));
        soundAskedAt = now;
        nextSoundTry = now + soundRetryEvery;
    }

    qint64 wallClock(Steady::time_point now) const
    {
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - clockAnchor).count();
        return clockBase + std::llround(double(elapsed) * double(mediaTimescale) / 1e9);
    }

    // The pictures go on by the wall clock: the sound is missing for now.
    qint64 withoutSound(Steady::time_point now)
    {
        soundWait = false;
        byWall = true;
        reportSound(true);
        return wallClock(now);
    }

    // The clock stands (the sound is about to begin): it may not make up for the time it stood.
    qint64 stand(Steady::time_point now)
    {
        clockAnchor = now;
        soundMovedAt = now;
        return clockBase;
    }

    // The sound's position `heard` as the clock: never faster than the wall clock since it last
    // moved allows, and never standing for long.
    qint64 bySound(qint64 heard, Steady::time_point now)
    {
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - soundMovedAt).count();
        const qint64 fastest =
            clockBase + std::llround(double(elapsed) * fastestClockRate * double(mediaTimescale) / 1e9) + clockJitter;
        if (heard > fastest + soundRanOff) {
            // Run off ahead: playing goes on from where the pictures are, its sound read afresh
            // there, as a seek reads it.
            const qint64 at = std::clamp<qint64>(wallClock(now), 0, std::max<qint64>(duration - 1, 0));
            restart();
            seekTarget = at;
            awaitingSeek = true;
            clockBase = at;
            return at;
        }
        if (soundWait) {
            // The first sound of this play: the clock takes it up where it stood.
            soundWait = false;
        } else if (heard <= clockBase) {
            // Standing: the clock stands with it a short while, then goes on by the wall
            // clock until the sound moves again.
            if (now - soundMovedAt > soundStandsAtMost) {
                byWall = true;
                return wallClock(now);
            }
            clockAnchor = now;
            return clockBase;
        } else if (byWall && heard < wallClock(now) - soundBehind) {
            // Begun late, or a stretch went unheard: what the pictures have passed is passed
            // over, and the clock keeps its place.
            const qint64 at = wallClock(now);
            audio->discard(qsizetype((at - heard) * 48000 / mediaTimescale));
            heard = at;
        }
        heard = std::min(heard, fastest);
        byWall = false;
        soundMovedAt = now;
        statistics.soundClock = true;
        clockBase = heard;
        clockAnchor = now;
        reportSound(false);
        return heard;
    }

    qint64 clockNow()
    {
        if (!clockRunning)
            return clockBase;
        const Steady::time_point now = wall();
        if (!soundOn())
            return wallClock(now);
        switch (audio->state()) {
        case PlayerSound::State::playing:
            if (const std::optional<qint64> heard = audio->position())
                return bySound(*heard, now);
            // Held (a resume under way): the clock stands with it, a short while.
            if (now - soundMovedAt <= soundStandsAtMost) {
                clockAnchor = now;
                return clockBase;
            }
            return withoutSound(now);
        case PlayerSound::State::starting:
            if (soundWait) {
                if (now < soundDeadline)
                    return stand(now);
                // The pictures waited until the deadline, not beyond.
                clockAnchor = std::max(clockAnchor, soundDeadline);
            }
            if (now - soundAskedAt >= options.soundStartRetry)
                startSound(wallClock(now), now);
            return withoutSound(now);
        case PlayerSound::State::stopped:
        case PlayerSound::State::failed:
            if (now >= nextSoundTry)
                startSound(wallClock(now), now);
            return withoutSound(now);
        }
        return wallClock(now);
    }

    void startClock(qint64 from)
    {
        clockRunning = true;
        clockBase = from;
        clockAnchor = wall();
        soundMovedAt = clockAnchor;
        byWall = false;
        if (soundOn()) {
            if (soundResumable && audio->state() == PlayerSound::State::playing)
                audio->resume();
            else
                startSound(from, clockAnchor);
            soundWait = true;
            soundDeadline = clockAnchor + options.soundStartWait;
        }
        soundResumable = false;
    }

    // Playing begins at `from`: at once when the next picture is ready, else once it is (or
    // at the preroll's end), so that the clock never starts with nothing to show after the
    // picture standing, which it would then have to pass over.
    void beginPlaying(qint64 from)
    {
        clockBase = from;
        if (queue.empty() && !videoEnded && options.prerollAtMost.count() > 0) {
            prerolling = true;
            prerollUntil = wall() + options.prerollAtMost;
            return;
        }
        prerolling = false;
        startClock(from);
    }

    void stopClock()
    {
        clockBase = clockNow();
        clockRunning = false;
        if (soundOn()) {
            audio->suspend();
            soundResumable = true;
        }
    }

    // A new epoch: what was queued or is playing goes.
    void restart()
    {
        ++epoch;
        prerolling = false;
        queue.clear();
        if (audio)
            audio->stop();
        soundResumable = false;
        clockRunning = false;
        decoderWake.notify_all();
        presenterWake.notify_all();
    }

    bool wantsVideo() const { return hasItem && !videoEnded && queue.size() < size_t(queuedFrames); }
    bool wantsSound() const { return hasItem && soundOn() && !soundEnded && audio->room() >= soundChunkRoom; }

    using Calls = std::vector<std::function<void()>>;
    static void run(const Calls& calls)
    {
        for (const auto& call : calls)
            call();
    }

    void decode();
    void present();
    void open(std::unique_lock<std::mutex>& guard, std::unique_ptr<PlayerItem>& item, Command command);
    void seekItem(std::unique_lock<std::mutex>& guard, PlayerItem& item, qint64 target);
    void readAhead(std::unique_lock<std::mutex>& guard, PlayerItem& item);
};

void Player::State::open(std::unique_lock<std::mutex>& guard, std::unique_ptr<PlayerItem>& item, Command given)
{
    const quint64 at = epoch;
    const qint64 start = given.start;
    hasItem = false;
    guard.unlock();
    if (item) {
        item->cancel();
        item.reset();
    }
    Status made = Status::unknown;
    QString sentence;
    qint64 length = 0;
    bool sound = false;
    if (given.maker) {
        try {
            item = given.maker();
            if (!item)
                throw PlayerItemError(given.failure);
            length = item->duration();
            if (length <= 0)
                throw PlayerItemError(given.failure);
            made = Status::ready;
            sound = item->hasAudio() && options.sound;
        } catch (const PlayerItemError& error) {
            item.reset();
            made = Status::failed;
            sentence = error.sentence();
        } catch (...) {
            item.reset();
            made = Status::failed;
            sentence = given.failure;
        }
    }
    // The sound output is made the first time something with sound plays.
    std::unique_ptr<PlayerSound> output;
    if (sound && !audio)
        output = options.makeSound ? options.makeSound() : std::make_unique<PlayerAudioOutput>();
    guard.lock();
    if (output)
        audio = std::move(output);
    if (at != epoch)
        return; // replaced again meanwhile: the newer command follows
    hasItem = item != nullptr;
    itemHasSound = sound && audio;
    // A new item starts with its sound not missing.
    reportSound(false);
    videoEnded = !hasItem;
    soundEnded = !itemHasSound;
    status = made;
    duration = length;
    if (hasItem && !seekTarget) {
        seekTarget = start; // kept within the item where the decoder takes it up
        clockBase = std::clamp<qint64>(start, 0, std::max<qint64>(length - 1, 0));
        awaitingSeek = true;
    }
    // Told while the lock is held: a replacement waits for it, so a caller that has replaced
    // the item has heard every report of the item before (the report only hands itself on).
    if (made != Status::unknown && events.status)
        events.status(made, sentence, length);
}

void Player::State::seekItem(std::unique_lock<std::mutex>& guard, PlayerItem& item, qint64 target)
{
    const quint64 at = epoch;
    const quint64 itemAt = itemEpoch;
    const bool sound = soundOn();
    guard.unlock();
    std::optional<MovieReader::VideoFrame> frame;
    std::vector<MovieReader::AudioChunk> chunks;
    bool soundOver = !sound;
    try {
        frame = item.seek(target);
        if (!frame)
            frame = item.nextVideo(); // nothing starts before the target: the first picture
    } catch (...) {
        frame.reset();
    }
    if (sound) {
        try {
            qint64 primed = target;
            while (primed < target + soundPrimedAfterSeek) {
                std::optional<MovieReader::AudioChunk> chunk = item.nextAudio();
                if (!chunk) {
                    soundOver = true;
                    break;
                }
                primed = chunk->time + chunk->frames() * mediaTimescale / 48000;
                chunks.push_back(std::move(*chunk));
            }
        } catch (...) {
            soundOver = true;
        }
    }
    guard.lock();
    if (at != epoch) {
        // Overtaken by a newer seek of the same item (a playhead dragged): its picture is shown
        // on the way rather than thrown away, so that a drag shows pictures as it goes.
        if (frame && itemAt == itemEpoch && events.frame && !stopping) {
            guard.unlock();
            events.frame(frame->image, frame->time);
            guard.lock();
        }
        return;
    }
    videoEnded = !frame;
    soundEnded = soundOver;
    soundQueuedEnd = target;
    for (const MovieReader::AudioChunk& chunk : chunks) {
        audio->push(chunk.samples.data(), chunk.frames());
        lastSoundTime = chunk.time;
        soundQueuedEnd = chunk.time + chunk.frames() * mediaTimescale / 48000;
    }
    seekTime = target;
    if (frame) {
        lastVideoTime = frame->time;
        queue.push_back({.image = std::move(frame->image), .time = frame->time, .epoch = at, .afterSeek = true});
    } else {
        awaitingSeek = false; // nothing to show: time goes on from the target
        if (playing)
            startClock(target);
    }
    presenterWake.notify_all();
}

void Player::State::readAhead(std::unique_lock<std::mutex>& guard, PlayerItem& item)
{
    const quint64 at = epoch;
    const bool video = wantsVideo();
    const bool sound = wantsSound() && (!video || audio->buffered() < soundLow || lastSoundTime < lastVideoTime);
    // Fallen behind the clock (pictures that take longer to make than to show): the item may
    // pass over what is already late instead of making it.
    const qint64 now = clockNow();
    const bool behind = !sound && playing && clockRunning && lastVideoTime < now - fallenBehind;
    guard.unlock();
    std::optional<MovieReader::VideoFrame> frame;
    std::optional<MovieReader::AudioChunk> chunk;
    bool failed = false;
    qint64 passedOver = 0;
    try {
        if (sound) {
            chunk = item.nextAudio();
        } else {
            if (behind)
                passedOver = item.skipVideoTo(now + item.catchUpLead());
            frame = item.nextVideo();
        }
    } catch (...) {
        failed = true; // a damaged stretch ends the item there
    }
    guard.lock();
    statistics.dropped += passedOver;
    if (at != epoch)
        return;
    if (sound) {
        if (chunk) {
            audio->push(chunk->samples.data(), chunk->frames());
            lastSoundTime = chunk->time;
            soundQueuedEnd = chunk->time + chunk->frames() * mediaTimescale / 48000;
        } else {
            soundEnded = true;
        }
        return;
    }
    if (!frame || failed) {
        videoEnded = true;
        presenterWake.notify_all();
        return;
    }
    lastVideoTime = frame->time;
    queue.push_back({.image = std::move(frame->image), .time = frame->time, .epoch = at, .afterSeek = false});
    presenterWake.notify_all();
}

void Player::State::decode()
{
    std::unique_ptr<PlayerItem> item;
    std::unique_lock guard(lock);
    while (!stopping) {
        if (command) {
            Command given = std::move(*command);
            command.reset();
            open(guard, item, std::move(given));
            continue;
        }
        if (seekTarget && item) {
            const qint64 target = std::clamp<qint64>(*seekTarget, 0, std::max<qint64>(duration - 1, 0));
            seekTarget.reset();
            seekItem(guard, *item, target);
            continue;
        }
        if (item && (wantsVideo() || wantsSound())) {
            readAhead(guard, *item);
            continue;
        }
        // The sound output drains the ring without waking anyone.
        decoderWake.wait_for(guard, std::chrono::milliseconds(20));
    }
    guard.unlock();
    if (item)
        item->cancel();
}

void Player::State::present()
{
    std::unique_lock guard(lock);
    while (!stopping) {
        if (const std::optional<bool> missing = std::exchange(soundReport, std::nullopt)) {
            soundMissingTold = *missing;
            if (events.soundMissing) {
                guard.unlock();
                events.soundMissing(*missing);
                guard.lock();
                continue;
            }
        }
        Calls calls;
        while (!queue.empty() && queue.front().epoch != epoch)
            queue.pop_front();
        if (!queue.empty() && queue.front().afterSeek) {
            Queued shown = std::move(queue.front());
            queue.pop_front();
            decoderWake.notify_all();
            awaitingSeek = false;
            clockBase = seekTime;
            if (playing)
                beginPlaying(seekTime);
            lastTimeEvent = seekTime;
            const qint64 at = seekTime;
            if (events.frame)
                calls.push_back(
                    [this, image = std::move(shown.image), time = shown.time] { events.frame(image, time); });
            if (events.time)
                calls.push_back([this, at] { events.time(at); });
        } else if (!playing || awaitingSeek || !hasItem) {
            presenterWake.wait(guard);
            continue;
        } else if (prerolling && queue.empty() && !videoEnded && wall() < prerollUntil) {
            presenterWake.wait_for(guard, longestNap);
            continue;
        } else {
            if (std::exchange(prerolling, false))
                startClock(clockBase);
            const qint64 now = clockNow();
            if (queue.empty()) {
                if (videoEnded && now >= duration) {
                    // The end: paused on the last picture.
                    playing = false;
                    stopClock();
                    clockBase = duration;
                    if (events.playing)
                        calls.push_back([this] { events.playing(false); });
                    if (events.time)
                        calls.push_back([this, at = duration] { events.time(at); });
                } else if (videoEnded && events.time && now - lastTimeEvent >= timeEventEvery) {
                    // Past the last picture, the sound plays on to the end: time still goes.
                    lastTimeEvent = now;
                    calls.push_back([this, now] { events.time(now); });
                } else {
                    const qint64 left = videoEnded ? duration - now : 0;
                    presenterWake.wait_for(guard, left > 0 ? std::min(longestNap, std::chrono::milliseconds(
                                                                                      left * 1000 / mediaTimescale + 1))
                                                           : longestNap);
                    continue;
                }
            } else if (queue.front().time > now) {
                const qint64 early = queue.front().time - now;
                presenterWake.wait_for(guard,
                                       std::min<std::chrono::milliseconds>(
                                           longestNap, std::chrono::milliseconds(early * 1000 / mediaTimescale + 1)));
                continue;
            } else if (queue.size() > 1 && queue[1].time <= now) {
                // Overtaken by the clock before it could be shown: the next one is due too.
                queue.pop_front();
                ++statistics.dropped;
                decoderWake.notify_all();
                continue;
            } else {
                Queued shown = std::move(queue.front());
                queue.pop_front();
                decoderWake.notify_all();
                ++statistics.shown;
                statistics.largestLag = std::max(statistics.largestLag, now - shown.time);
                statistics.totalLag += now - shown.time;
                if (events.frame)
                    calls.push_back(
                        [this, image = std::move(shown.image), time = shown.time] { events.frame(image, time); });
                if (events.time && now - lastTimeEvent >= timeEventEvery) {
                    lastTimeEvent = now;
                    // A late last picture can be shown after the clock passed the end: the
                    // time told never goes past the length.
                    calls.push_back([this, at = std::min(now, duration)] { events.time(at); });
                }
            }
        }
        guard.unlock();
        run(calls);
        guard.lock();
    }
}

Player::Player(Events events) : Player(std::move(events), Options{}) {}

Player::Player(Events events, Options options) : d(std::make_unique<State>())
{
    d->events = std::move(events);
    d->options = std::move(options);
    d->decoder = std::thread([s = d.get()] { s->decode(); });
    d->presenter = std::thread([s = d.get()] { s->present(); });
}

Player::~Player()
{
    {
        std::lock_guard guard(d->lock);
        d->stopping = true;
        ++d->epoch;
    }
    d->decoderWake.notify_all();
    d->presenterWake.notify_all();
    d->presenter.join();
    d->decoder.join();
    d->audio.reset();
}

void Player::replaceItem(ItemMaker maker, const QString& failure, qint64 start)
{
    bool wasPlaying = false;
    {
        std::lock_guard guard(d->lock);
        d->restart();
        ++d->itemEpoch;
        d->command = Command{.maker = std::move(maker), .failure = failure, .start = std::max<qint64>(start, 0)};
        d->seekTarget.reset();
        d->status = Status::unknown;
        d->duration = 0;
        d->hasItem = false;
        d->clockBase = 0;
        wasPlaying = std::exchange(d->playing, false);
        d->awaitingSeek = true;
    }
    if (wasPlaying && d->events.playing)
        d->events.playing(false);
}

void Player::clear()
{
    replaceItem({}, {});
}

void Player::play()
{
    {
        std::lock_guard guard(d->lock);
        if (d->playing || d->status != Status::ready)
            return;
        d->playing = true;
        // At the end, playing starts over.
        if (!d->awaitingSeek && d->videoEnded && d->queue.empty() && d->clockBase >= d->duration) {
            d->restart();
            d->seekTarget = 0;
            d->awaitingSeek = true;
            d->clockBase = 0;
        }
        if (!d->awaitingSeek)
            d->beginPlaying(d->clockBase);
        d->presenterWake.notify_all();
    }
    if (d->events.playing)
        d->events.playing(true);
}

void Player::pause()
{
    qint64 at = 0;
    {
        std::lock_guard guard(d->lock);
        if (!d->playing)
            return;
        d->playing = false;
        d->prerolling = false;
        if (d->clockRunning)
            d->stopClock();
        at = d->clockBase;
        d->presenterWake.notify_all();
    }
    if (d->events.playing)
        d->events.playing(false);
    if (d->events.time)
        d->events.time(at);
}

void Player::seek(qint64 time)
{
    std::lock_guard guard(d->lock);
    if (d->status != Status::ready)
        return;
    d->restart();
    d->seekTarget = std::clamp<qint64>(time, 0, std::max<qint64>(d->duration - 1, 0));
    d->awaitingSeek = true;
    d->clockBase = *d->seekTarget;
}

Player::Status Player::status() const
{
    std::lock_guard guard(d->lock);
    return d->status;
}

bool Player::playing() const
{
    std::lock_guard guard(d->lock);
    return d->playing;
}

qint64 Player::duration() const
{
    std::lock_guard guard(d->lock);
    return d->duration;
}

qint64 Player::currentTime() const
{
    std::lock_guard guard(d->lock);
    return std::clamp<qint64>(d->clockNow(), 0, std::max<qint64>(d->duration, 0));
}

Player::Statistics Player::statistics() const
{
    std::lock_guard guard(d->lock);
    return d->statistics;
}

} // namespace velmo
