#pragma once

#include <QString>
#include <cmath>
#include <compare>
#include <optional>

namespace velmo {

// A point in time as seconds since 1970-01-01 00:00:00 UTC. A double keeps fractions and
// round-trips exactly through the JSON files.
class Date {
public:
    constexpr Date() = default;
    constexpr explicit Date(double secondsSince1970) : m_seconds(secondsSince1970) {}

    static constexpr Date fromSecondsSince1970(double seconds) { return Date(seconds); }
    // Files that count from 2001-01-01 convert at their reader and writer.
    static constexpr double referenceDateOffset = 978307200.0;
    static constexpr Date fromSecondsSinceReferenceDate(double seconds) { return Date(seconds + referenceDateOffset); }
    static constexpr Date distantPast() { return Date(-62135769600.0); }

    constexpr double secondsSince1970() const { return m_seconds; }
    constexpr double secondsSinceReferenceDate() const { return m_seconds - referenceDateOffset; }
    bool isFinite() const { return std::isfinite(m_seconds); }

    constexpr Date operator+(double seconds) const { return Date(m_seconds + seconds); }
    constexpr Date operator-(double seconds) const { return Date(m_seconds - seconds); }
    constexpr double operator-(Date other) const { return m_seconds - other.m_seconds; }
    constexpr auto operator<=>(const Date&) const = default;

    // ISO 8601 internet date-time ("2024-05-01T09:30:00Z", "…T09:30:00.250+02:00").
    // Fractional seconds are optional; a time zone designator is required.
    static std::optional<Date> parseIso8601(const QString& text);
    // UTC with milliseconds and the designator "Z": "2024-05-01T09:30:00.250Z".
    QString iso8601() const;

private:
    double m_seconds = 0;
};

} // namespace velmo
