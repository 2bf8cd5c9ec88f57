/*
 * Puts the recording clock on the steady clock, counted in media ticks since that clock's epoch.
 * now() and wait() convert through the same tick type, so a deadline reckoned from now() can be
 * waited for directly.
 */
#include "RecordingClock.h"

#include "media/MediaTime.h"

#include <chrono>

namespace velmo {

namespace {

using Steady = std::chrono::steady_clock;
using MediaTicks = std::chrono::duration<qint64, std::ratio<1, mediaTimescale>>;

class SteadyRecordingClock final : public RecordingClock {
public:
    qint64 now() const override
    {
        return std::chrono::duration_cast<MediaTicks>(Steady::now().time_since_epoch()).count();
    }

    void wait(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, qint64 deadline) override
    {
        wake.wait_until(lock, Steady::time_point(std::chrono::duration_cast<Steady::duration>(MediaTicks(deadline))));
    }
};

} // namespace

std::shared_ptr<RecordingClock> RecordingClock::steady()
{
    // Built once, on the first call, even when several threads race to it.
    static const auto clock = std::make_shared<SteadyRecordingClock>();
    return clock;
}

} // namespace velmo
