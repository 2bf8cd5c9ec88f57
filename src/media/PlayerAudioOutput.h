#pragma once

#include <QtGlobal>

#include <memory>
#include <optional>

namespace velmo {

// The system's sound output for a player: interleaved stereo float at 48 kHz, pulled by a
// QAudioSink (PulseAudio underneath) from a ring the player's decoder fills, on a thread of
// its own that runs the sink's event loop. What the sink has played is the player's clock.
//
// Without an output device, or once the sink fails, it is unavailable and says so: the player
// then keeps time by the wall clock. Thread-safe.
class PlayerAudioOutput {
public:
    PlayerAudioOutput();
    // Stops the sink and joins its thread.
    ~PlayerAudioOutput();
    PlayerAudioOutput(const PlayerAudioOutput&) = delete;
    PlayerAudioOutput& operator=(const PlayerAudioOutput&) = delete;

    // Whether sound can be played (a device opened and its sink has not failed).
    bool available() const;

    // How many frames (left and right) the ring has room for.
    qsizetype room() const;
    qsizetype buffered() const;
    void push(const float* interleaved, qsizetype frames);
    // Empties the ring; what the sink had taken still plays.
    void clear();

    // Playing starts, the first sample in the ring being heard at media time `from`.
    void start(qint64 from);
    // Holds playing, keeping what is queued; `resume` goes on from there.
    void suspend();
    void resume();
    // Ends playing and drops what is queued.
    void stop();

    // The media time being heard now, while playing and healthy; nothing otherwise.
    std::optional<qint64> position() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace velmo
