/*
 * Gives wall-clock time as seconds since the system clock's epoch, keeping the fraction, through
 * one shared instance made on first use.
 */
#include "Clock.h"

#include <QDateTime>

namespace velmo {

namespace {

class SystemClock final : public Clock {
public:
    Date now() const override
    {
        using namespace std::chrono;
        const auto since = system_clock::now().time_since_epoch();
        return Date(duration<double>(since).count());
    }
};

} // namespace

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

} // namespace velmo
