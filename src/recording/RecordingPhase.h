#pragma once

namespace velmo {

// Where the current take is. A countdown carries the seconds still to count (3, 2, 1).
struct RecordingPhase {
    enum class Kind { countdown, idle, preparing, recording, paused, saving };
    Kind kind = Kind::idle;
    int seconds = 0;

    static RecordingPhase countdown(int seconds) { return {Kind::countdown, seconds}; }
    // A take runs: recording or paused.
    bool running() const { return kind == Kind::recording || kind == Kind::paused; }
    bool operator==(const RecordingPhase&) const = default;
};

} // namespace velmo
