#pragma once

#include <QtGlobal>

#include <optional>

namespace velmo {

// Where a player's sound goes: interleaved stereo float at 48 kHz from a ring the player's
// decoder fills. Starting is asynchronous (a sound server may take a while to begin a stream,
// or refuse), so nothing here waits on the server; the player asks how it stands. What the
// output has played is the player's clock while it plays. Thread-safe.
class PlayerSound {
public:
    enum class State {
        stopped,
        starting, // asked to start: no sound heard yet
        playing, // heard: `position` tells where
        failed, // could not start, or stopped playing (no device, the server went away)
    };

    virtual ~PlayerSound() = default;

    // How many frames (left and right) the ring has room for, and holds.
    virtual qsizetype room() const = 0;
    virtual qsizetype buffered() const = 0;
    virtual void push(const float* interleaved, qsizetype frames) = 0;
    // Passes over the next `frames` of sound, those in the ring first, then as many of what is
    // pushed next: what is heard then is that much later in the media, and `position` says so.
    // A start afterwards counts from its own `from` again.
    virtual void discard(qsizetype frames) = 0;

    // Playing starts, the first sample in the ring being heard at media time `from`. Also after
    // a failure: each start tries afresh (a device or server that came back is used).
    virtual void start(qint64 from) = 0;
    // Holds playing, keeping what is queued; `resume` goes on from there.
    virtual void suspend() = 0;
    virtual void resume() = 0;
    // Ends playing and drops what is queued.
    virtual void stop() = 0;

    virtual State state() const = 0;
    // The media time being heard now, while playing and not held; nothing otherwise.
    virtual std::optional<qint64> position() const = 0;
};

} // namespace velmo
