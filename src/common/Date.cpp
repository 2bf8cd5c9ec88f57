/*
 * Converts between ISO 8601 text and Date's seconds since 1970. Parsing checks the fixed positions
 * first, then the ranges, then the optional fraction and the required zone, and gives up at the
 * first mismatch, so no partly read date gets out. The days are computed by plain arithmetic,
 * without the computer's time zone.
 */
#include "Date.h"

#include <QDateTime>

namespace velmo {

namespace {

// Accepts ASCII digits only and leaves out untouched on failure.
bool digits(const QString& s, int pos, int count, int& out)
{
    if (pos + count > s.size())
        return false;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = s.at(pos + i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + (c.unicode() - '0');
    }
    out = v;
    return true;
}

// Days since 1970-01-01 of a proleptic Gregorian civil date.
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Years are counted from March, so the leap day falls at the end. For 1970-01-01 that gives y
    // = 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}

bool isLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Needs a month from 1 to 12; the caller tests that first.
int daysInMonth(int y, int m)
{
    static const int table[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : table[m - 1];
}

} // namespace

std::optional<Date> Date::parseIso8601(const QString& s)
{
    // YYYY-MM-DDTHH:MM:SS[.fraction](Z|±HH:MM|±HHMM)
    int year, month, day, hour, minute, second;
    // The length test precedes the first s.at, which must not read past the end.
    if (!digits(s, 0, 4, year) || s.size() < 19 || s.at(4) != QLatin1Char('-') || !digits(s, 5, 2, month)
        || s.at(7) != QLatin1Char('-') || !digits(s, 8, 2, day)
        || (s.at(10) != QLatin1Char('T') && s.at(10) != QLatin1Char('t')) || !digits(s, 11, 2, hour)
        || s.at(13) != QLatin1Char(':') || !digits(s, 14, 2, minute) || s.at(16) != QLatin1Char(':')
        || !digits(s, 17, 2, second))
        return std::nullopt;
    // Second 60 is let through for leap seconds and counts as second 0 of the next minute.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    int pos = 19;
    double fraction = 0;
    if (pos < s.size() && s.at(pos) == QLatin1Char('.')) {
        ++pos;
        double scale = 0.1;
        const int start = pos;
        // isDigit also accepts digits of other scripts, for which subtracting '0' would give
        // nonsense.
        while (pos < s.size() && s.at(pos).isDigit() && s.at(pos).unicode() < 128) {
            fraction += (s.at(pos).unicode() - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start)
            return std::nullopt;
    }
    if (pos >= s.size())
        return std::nullopt;
    int offsetSeconds = 0;
    const QChar zone = s.at(pos);
    if (zone == QLatin1Char('Z') || zone == QLatin1Char('z')) {
        ++pos;
    } else if (zone == QLatin1Char('+') || zone == QLatin1Char('-')) {
        int oh, om;
        if (!digits(s, pos + 1, 2, oh))
            return std::nullopt;
        int next = pos + 3;
        if (next < s.size() && s.at(next) == QLatin1Char(':'))
            ++next;
        if (!digits(s, next, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        // East of UTC is positive and is subtracted below: 09:30+02:00 gives 7200 and so 07:30
        // UTC.
        offsetSeconds = (oh * 3600 + om * 60) * (zone == QLatin1Char('-') ? -1 : 1);
        pos = next + 2;
    } else {
        return std::nullopt;
    }
    if (pos != s.size())
        return std::nullopt;
    const qint64 days = daysFromCivil(year, unsigned(month), unsigned(day));
    const double seconds = double(days) * 86400.0 + hour * 3600 + minute * 60 + second - offsetSeconds;
    return Date(seconds + fraction);
}

QString Date::iso8601() const
{
    // Rounds to the nearest millisecond, so 0.2499999 is written as .250, not .249.
    const qint64 ms = qint64(std::llround(m_seconds * 1000.0));
    // Qt::UTC writes the designator "Z"; a QTimeZone would write "+00:00", whose "+" turns
    // into a space when the text travels unescaped in a query string.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

} // namespace velmo
