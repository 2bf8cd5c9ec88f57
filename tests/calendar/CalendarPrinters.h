#pragma once

#include "common/Date.h"

#include <ostream>

namespace velmo {

// Dates in failure messages as readable instants.
inline void PrintTo(const Date& date, std::ostream* os)
{
    *os << date.iso8601().toStdString() << " (" << date.secondsSince1970() << ")";
}

} // namespace velmo
