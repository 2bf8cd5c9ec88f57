#pragma once

#include <QString>

#include <optional>

namespace velmo {

// The minutes field of the time correction: what it shows for a recorded duration and what
// it stores for the text the user typed.
namespace TimeCorrection {

// A year of minutes: the most a single completion may be credited with.
inline constexpr double maximumMinutes = 525600;

inline const QString invalidDurationMessage = QStringLiteral("Enter a valid duration from 0 to 525600 minutes.");

// The duration in minutes with exactly two decimals: 1,500 s give "25.00", 90 s "1.50".
QString minutesText(double seconds);

// The seconds to store for the field's text: decimal minutes, a comma taken as the decimal
// point, white space around ignored. None for an empty text, anything that is not wholly a
// number, a negative, infinite or NaN value, and anything above a year.
std::optional<double> parseSeconds(const QString& text);

} // namespace TimeCorrection

} // namespace velmo
