#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace velmo {

// The host clock a take runs on: monotonic, at the media timescale. Capture sources stamp
// their frames and sound with it and the take writer paces its composition by it; tests give
// the writer a clock of their own that moves only when told to.
class RecordingClock {
public:
    virtual ~RecordingClock() = default;

    virtual qint64 now() const = 0;
    // Blocks on `wake` (with `lock` held) until it is notified or the clock reaches
    // `deadline`; it may return early, so callers check again.
    virtual void wait(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, qint64 deadline) = 0;

    // The system's monotonic clock.
    static std::shared_ptr<RecordingClock> steady();
};

} // namespace velmo
