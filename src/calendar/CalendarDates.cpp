#include "CalendarDates.h"

#include <cmath>

namespace velmo {

namespace {

constexpr qint64 secondsPerHour = 3600;

bool readDigits(const QString& text, int from, int count, int& value)
{
    value = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    return true;
}

qint64 wholeSeconds(Date date)
{
    return qint64(std::floor(date.secondsSince1970()));
}

} // namespace

CalendarDates::Calendar::Calendar(QTimeZone zone, QLocale locale, Qt::DayOfWeek firstWeekday)
    : m_zone(zone.isValid() ? std::move(zone) : QTimeZone::utc())
    , m_locale(std::move(locale))
    , m_firstWeekday(firstWeekday)
{}

CalendarDates::Calendar CalendarDates::calendar()
{
    const QLocale locale;
    return Calendar(QTimeZone::systemTimeZone(), locale, locale.firstDayOfWeek());
}

int CalendarDates::Calendar::offsetAt(qint64 utcSeconds) const
{
    return m_zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::UTC));
}

QDateTime CalendarDates::Calendar::local(Date date) const
{
    const qint64 ms = qint64(std::floor(date.secondsSince1970() * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(ms, m_zone);
}

QDate CalendarDates::Calendar::dayOf(Date date) const
{
    const qint64 seconds = wholeSeconds(date);
    return QDateTime::fromSecsSinceEpoch(seconds + offsetAt(seconds), Qt::UTC).date();
}

Date CalendarDates::Calendar::at(QDate day, QTime time) const
{
    // The wall-clock time read as if it were UTC; an instant u shows it when u + offset(u)
    // equals it. Offsets lie within ±14 hours, so the offsets in force 15 hours either side
    // are the only candidates (a zone changes its offset at most once in that span).
    const qint64 wall = QDateTime(day, QTime(time.hour(), time.minute(), time.second()), Qt::UTC).toSecsSinceEpoch();
    const qint64 span = 15 * secondsPerHour;
    const int before = offsetAt(wall - span);
    const int after = offsetAt(wall + span);
    std::optional<qint64> found;
    for (const int offset : {before, after}) {
        const qint64 candidate = wall - offset;
        if (offsetAt(candidate) == offset && (!found || candidate < *found))
            found = candidate;
    }
    if (!found) {
        // The time falls into a gap (the clocks jumped forward over it): the first existing
        // time after it is the instant of the change. Offsets only grow across a gap, so
        // the change lies between the two candidates; find it to the second.
        qint64 low = wall - std::max(before, after); // shows a time before the gap
        qint64 high = wall - std::min(before, after); // shows a time after it
        const int early = offsetAt(low);
        while (high - low > 1) {
            const qint64 middle = low + (high - low) / 2;
            (offsetAt(middle) == early ? low : high) = middle;
        }
        found = high;
    }
    return Date(double(*found) + time.msec() / 1000.0);
}

Date CalendarDates::Calendar::addingDays(Date date, int days) const
{
    const qint64 seconds = wholeSeconds(date);
    const double fraction = date.secondsSince1970() - double(seconds);
    const QDateTime wall = QDateTime::fromSecsSinceEpoch(seconds + offsetAt(seconds), Qt::UTC);
    return at(wall.date().addDays(days), wall.time()) + fraction;
}

std::optional<QDate> CalendarDates::parseDayKey(const QString& key)
{
    int year, month, day;
    if (key.size() != 10 || key.at(4) != QLatin1Char('-') || key.at(7) != QLatin1Char('-')
        || !readDigits(key, 0, 4, year) || !readDigits(key, 5, 2, month) || !readDigits(key, 8, 2, day))
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString CalendarDates::dayKey(QDate day)
{
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

QString CalendarDates::internetTime(Date date)
{
    return QDateTime::fromSecsSinceEpoch(qint64(std::floor(date.secondsSince1970())), Qt::UTC).toString(Qt::ISODate);
}

std::optional<Date> CalendarDates::Calendar::day(const QString& key) const
{
    const auto date = parseDayKey(key);
    if (!date)
        return std::nullopt;
    return startOfDay(*date);
}

QString CalendarDates::Calendar::dayString(Date date) const
{
    return dayKey(dayOf(date));
}

std::vector<Date> CalendarDates::Calendar::monthDays(Date date) const
{
    const QDate day = dayOf(date);
    const QDate first(day.year(), day.month(), 1);
    const int offset = (first.dayOfWeek() - int(m_firstWeekday) + 7) % 7;
    const QDate gridStart = first.addDays(-offset);
    std::vector<Date> days;
    days.reserve(42);
    for (int i = 0; i < 42; ++i)
        days.push_back(startOfDay(gridStart.addDays(i)));
    return days;
}

} // namespace velmo
