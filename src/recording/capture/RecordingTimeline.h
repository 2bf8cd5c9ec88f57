#pragma once

#include <QtGlobal>

#include <algorithm>
#include <optional>

namespace velmo {

// A take's clock, in host-clock time at the media timescale: it starts at the first composed
// frame and stands still while the take is paused.
struct RecordingTimeline {
    std::optional<qint64> start; // host time of the first composed frame
    std::optional<qint64> pausedAt; // host time the current pause began
    qint64 removed = 0; // total time spent paused so far

    // The take time of the host time `now`.
    qint64 time(qint64 now) const
    {
        if (!start)
            return 0;
        return std::max<qint64>(0, pausedAt.value_or(now) - *start - removed);
    }

    void pause(qint64 now)
    {
        if (start && !pausedAt)
            pausedAt = now;
    }

    void resume(qint64 now)
    {
        if (!pausedAt)
            return;
        removed += std::max<qint64>(0, now - *pausedAt);
        pausedAt.reset();
    }

    bool operator==(const RecordingTimeline&) const = default;
};

} // namespace velmo
