/*
 * Formats whole seconds; 59.5 s spent of a one-minute estimate leaves 0.5, shown as 0m 01s.
 */
#include "NotchTaskClock.h"

#include <cmath>

namespace velmo {

QString NotchTaskClock::label(double elapsed, std::optional<qint64> estimateMinutes)
{
    double value = estimateMinutes ? double(*estimateMinutes) * 60 - elapsed : elapsed;
    // This and the cap below must precede the integer cast, which is undefined for NaN or
    // out-of-range values.
    if (!std::isfinite(value) || value < 0)
        value = 0;
    value = std::min(value, 2147483647.0);
    const qint64 s = qint64(estimateMinutes ? std::ceil(value) : std::floor(value));
    if (s < 3600)
        return QString::asprintf("%lldm %02llds", s / 60, s % 60);
    return QString::asprintf("%lldh %02lldm %02llds", s / 3600, (s / 60) % 60, s % 60);
}

} // namespace velmo
