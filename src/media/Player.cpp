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
    std::deque<Queued> queue;

    Status status = Status::unknown;
    qint64 duration = 0;
    bool playing = false;
    // After a seek, time stands still until its picture is shown.
    bool awaitingSeek = false;
    qint64 seekTime = 0;

    // The clock.
    std::unique_ptr<PlayerSound> audio;
    // The sound was given up on for this play: the pictures go on alone until the next Play.
    bool soundOff = false;
    // While the sound starts the clock stands, until then at the latest.
    Steady::time_point soundDeadline;
    // What the last `soundMissing` told, and a change still to tell.
    bool soundMissingTold = false;
    std::optional<bool> soundReport;
    bool clockRunning = false;
    qint64 clockBase = 0;
    Steady::time_point clockAnchor;
    // The sound output holds what was queued when it was paused: playing on resumes it.
    bool soundResumable = false;

    qint64 lastTimeEvent = 0;
    Statistics statistics;

    std::thread decoder;
    std::thread presenter;

    Steady::time_point wall() const { return options.clock ? options.clock() : Steady::now(); }

    bool soundOn() const { return itemHasSound && audio && !soundOff; }

    void reportSound(bool missing)
    {
        if (missing == soundMissingTold) {
            soundReport.reset();
            return;
        }
        soundReport = missing;
        presenterWake.notify_all();
    }

    // The sound did not begin in time, could not or stopped: the pictures go on alone from
    // where the clock stands, and the next Play tries again.
    void giveUpSound(Steady::time_point now)
    {
        soundOff = true;
        soundResumable = false;
        audio->stop();
        clockAnchor = now;
        reportSound(true);
    }

    qint64 clockNow()
    {
        if (!clockRunning)
            return clockBase;
        const Steady::time_point now = wall();
        if (soundOn()) {
            switch (audio->state()) {
            case PlayerSound::State::playing:
                if (const std::optional<qint64> heard = audio->position()) {
                    statistics.soundClock = true;
                    clockBase = *heard;
                    clockAnchor = now;
                    reportSound(false);
                    return *heard;
                }
                clockAnchor = now; // held: the clock stands with it
                return clockBase;
            case PlayerSound::State::starting:
                if (now < soundDeadline) {
                    clockAnchor = now;
                    return clockBase;
                }
                giveUpSound(now);
                break;
            case PlayerSound::State::stopped:
            case PlayerSound::State::failed: giveUpSound(now); break;
            }
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - clockAnchor).count();
        return clockBase + std::llround(double(elapsed) * double(mediaTimescale) / 1e9);
    }

    void startClock(qint64 from)
    {
        clockRunning = true;
        clockBase = from;
        clockAnchor = wall();
        if (soundOn()) {
            if (soundResumable)
                audio->resume();
            else
                audio->start(from);
            soundDeadline = clockAnchor + options.soundStartWait;
        }
        soundResumable = false;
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
    // A new item tries its sound afresh.
    soundOff = false;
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
    for (const MovieReader::AudioChunk& chunk : chunks) {
        audio->push(chunk.samples.data(), chunk.frames());
        lastSoundTime = chunk.time;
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
                startClock(seekTime);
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
        } else {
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
        // The sound given up on is tried again, from where playing stands: read afresh there,
        // as a seek reads it.
        if (d->soundOff) {
            d->soundOff = false;
            if (!d->awaitingSeek) {
                const qint64 at = d->clockBase;
                d->restart();
                d->seekTarget = at;
                d->awaitingSeek = true;
                d->clockBase = at;
            }
        }
        if (!d->awaitingSeek)
            d->startClock(d->clockBase);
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
