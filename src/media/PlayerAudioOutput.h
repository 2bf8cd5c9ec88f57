#pragma once

#include "PlayerSound.h"

#include <memory>

namespace velmo {

// The system's sound output for a player: a QAudioSink (PulseAudio underneath) on a thread of
// its own that runs the sink's event loop, fed from the ring every few milliseconds. Every call
// returns at once: the sink is made, started, held and stopped on its thread, so a sound server
// that is slow to begin a stream, or does not answer, never holds up the caller. Each start
// looks for the output device again when the last one failed, so a server that restarted, or
// one that came up after Velmo, is used at the next start.
//
// Where the decoder has not kept up, the sink is handed silence and as much of the sound that
// comes late is passed over: a sample is always heard at its own time, so the sound never
// drifts from the clock it keeps.
class PlayerAudioOutput final : public PlayerSound {
public:
    PlayerAudioOutput();
    // Stops the sink and joins its thread.
    ~PlayerAudioOutput() override;
    PlayerAudioOutput(const PlayerAudioOutput&) = delete;
    PlayerAudioOutput& operator=(const PlayerAudioOutput&) = delete;

    qsizetype room() const override;
    qsizetype buffered() const override;
    void push(const float* interleaved, qsizetype frames) override;
    void discard(qsizetype frames) override;
    void start(qint64 from) override;
    void suspend() override;
    void resume() override;
    void stop() override;
    State state() const override;
    std::optional<qint64> position() const override;

private:
    struct Output;
    std::unique_ptr<Output> d;
};

} // namespace velmo
