#pragma once

#include "common/Date.h"

#include <QString>
#include <gtest/gtest.h>

#include <ostream>

namespace velmo {

// Dates in failure messages as readable instants.
inline void PrintTo(const Date& date, std::ostream* os)
{
    *os << date.iso8601().toStdString() << " (" << date.secondsSince1970() << ")";
}

namespace test {

// An instant written with its offset, as the cases state them: "2024-05-01T09:00:00+02:00".
inline Date at(const char* iso8601)
{
    const auto date = Date::parseIso8601(QString::fromLatin1(iso8601));
    if (!date)
        ADD_FAILURE() << "not an instant: " << iso8601;
    return date.value_or(Date());
}

inline QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace test
} // namespace velmo
