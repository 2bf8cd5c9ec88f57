#pragma once

#include "PlayerItem.h"
#include "PlayerSound.h"

#include <QImage>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace velmo {

// Plays one item at a time: its pictures at their times and its sound through the system's
// output. Decoding runs on a thread of its own, ahead of what is shown by a few pictures (at
// most `queuedFrames`) and about a second of sound; pictures are handed out on a second thread
// when the clock reaches them. The clock is what the sound output has played; without sound in
// the item, the wall clock.
//
// Playing with sound starts the clock when the output is heard: the first picture waits for
// the sound, at most `Options::soundStartWait`. An output that has not begun by then, cannot
// start or stops (no device, the sound server refusing, slow or going away, a stream that
// underran) leaves the pictures to play on by the wall clock from where they are, and
// `soundMissing` says so; meanwhile the output is started again and again for as long as they
// play, and the sound, once heard, takes up the clock where the pictures are. The clock never
// runs faster than the wall clock (a sound position that leaps ahead starts the sound again
// where the pictures are): pictures that fall behind it are passed over, pictures ahead of it
// wait.
//
// A player never starts by itself: a new item, a seek and the end leave it paused. Seeks are
// exact: the picture shown at t is the last one starting at or before t. Its events come from
// its own threads; the caller hops to its own thread. Destroying it stops and joins them all.
class Player {
public:
    static constexpr int queuedFrames = 8;

    enum class Status { unknown, ready, failed };

    struct Events {
        // The item opened (ready, with its duration) or could not (failed, with the sentence).
        std::function<void(Status, const QString& sentence, qint64 duration)> status;
        // A picture to show now, and its time.
        std::function<void(const QImage& frame, qint64 time)> frame;
        // Where playing is, about every tenth of a second, and after a seek.
        std::function<void(qint64 time)> time;
        std::function<void(bool playing)> playing;
        // The sound could not be played and the pictures go on without it (true), or it is
        // heard again (false); told on each change.
        std::function<void(bool missing)> soundMissing;
    };

    struct Options {
        // The system's sound output, when there is one; off, the wall clock alone keeps time.
        bool sound = true;
        // The wall clock; tests give a clock of their own.
        std::function<std::chrono::steady_clock::time_point()> clock{};
        // The sound output, made the first time something with sound plays; none: the
        // system's. Tests give one of their own.
        std::function<std::unique_ptr<PlayerSound>()> makeSound{};
        // How long the pictures wait for the sound to begin at a Play, on `clock`.
        std::chrono::milliseconds soundStartWait{1500};
        // How long a start may go on before it is asked again. The output fails a start that
        // does not begin long before this (a server slow to make a stream is waited for: a
        // start asked again too soon could never finish).
        std::chrono::milliseconds soundStartRetry{6000};
        // How long a Play may wait to begin, its clock standing and its sound not started,
        // for the picture after the one shown when that is not made yet (the first pictures
        // after a seek can take an item several times as long as later ones): without the
        // wait the clock would start with nothing to show next and pass pictures over. On
        // `clock`; 0 begins at once.
        std::chrono::milliseconds prerollAtMost{400};
    };

    // Makes an item on the decoding thread; throws when it cannot (PlayerItemError with the
    // sentence to show, anything else for the caller's own sentence).
    using ItemMaker = std::function<std::unique_ptr<PlayerItem>()>;

    // How playing went, for measurements.
    struct Statistics {
        qint64 shown = 0;
        qint64 dropped = 0; // pictures whose time had passed before they could be shown
        // The largest distance between a picture's time and the clock as it was shown, and the
        // sum of them all.
        qint64 largestLag = 0;
        qint64 totalLag = 0;
        bool soundClock = false; // whether the sound output kept time
    };

    explicit Player(Events events);
    Player(Events events, Options options);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Replaces what is played (paused, status unknown until the item opens; then its picture at
    // `start` is shown, with `start` kept within the item as a seek keeps it). `failure` is the
    // sentence when it cannot open for another reason. Opening where the user was costs one
    // picture; opening at 0 and seeking there would make two, the first of them thrown away.
    void replaceItem(ItemMaker maker, const QString& failure, qint64 start = 0);
    // Plays nothing any more.
    void clear();
    void play();
    void pause();
    // To `time` exactly; before the start or not a time goes to 0, past the end to the last
    // picture.
    void seek(qint64 time);

    Status status() const;
    bool playing() const;
    qint64 duration() const;
    // Where playing is now.
    qint64 currentTime() const;
    Statistics statistics() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace velmo
