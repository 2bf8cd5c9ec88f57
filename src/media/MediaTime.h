#pragma once

#include <QtGlobal>

namespace velmo {

// Every media time of the program is an integer count of these per second.
inline constexpr qint64 mediaTimescale = 600000;

inline constexpr double mediaSeconds(qint64 time)
{
    return double(time) / double(mediaTimescale);
}

} // namespace velmo
