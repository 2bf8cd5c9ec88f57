#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace velmo {

// The clock text of a pinned-task chip: the time spent, or with an estimate the time left.
namespace NotchTaskClock {

// "14m 30s" below an hour, "1h 00m 00s" from an hour on. Time spent rounds down and time
// left rounds up, so a countdown reads 0m 00s only once it is over; negative, non-finite and
// overrun values read 0m 00s.
QString label(double elapsed, std::optional<qint64> estimateMinutes);

} // namespace NotchTaskClock

} // namespace velmo
