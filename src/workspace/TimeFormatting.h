#pragma once

#include "common/Date.h"

#include <QString>

namespace velmo {

// A duration as the history and the task rows show it: "1h 2m 5s", "59s", "25h 1m 1s".
// Hours are never folded into days; negative, infinite and NaN durations read "0s".
QString readableTime(double seconds);

// A point in time in the user's locale and time zone: the abbreviated date with the month
// name shortened, then the time with seconds.
QString formattedDate(Date date);

} // namespace velmo
