/*
 * Turns durations and points in time into display text: durations use fixed unit letters, while
 * dates follow the default locale's own patterns after the unwanted parts are cut out of them.
 */
#include "TimeFormatting.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace velmo {

QString readableTime(double seconds)
{
    constexpr double largest = 2147483647.0;
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    if (seconds > largest)
        seconds = largest;
    // Fractions are dropped, not rounded: 59.9 gives "59s". The clamping above keeps this
    // conversion in range.
    const qint64 s = qint64(std::trunc(seconds));
    QString text;
    if (s >= 3600)
        text += QString::number(s / 3600) + QStringLiteral("h ");
    // Zero minutes are left out even between hours and seconds: 3605 gives "1h 5s".
    if (const qint64 minutes = (s / 60) % 60; minutes > 0)
        text += QString::number(minutes) + QStringLiteral("m ");
    text += QString::number(s % 60) + QLatin1Char('s');
    return text;
}

namespace {

// The locale's long date without the weekday and with the month abbreviated ("MMM d, yyyy").
QString abbreviatedDateFormat(const QLocale& locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    // The comma and spaces after the weekday go with it, so "dddd, MMMM d, yyyy" becomes "MMMM d,
    // yyyy".
    static const QRegularExpression weekday(QStringLiteral("d{4}[,،]?\\s*"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

// The locale's time with seconds but without the zone name ("h:mm:ss AP").
QString standardTimeFormat(const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b"));
    format.remove(zone);
    return format.trimmed();
}

} // namespace

QString formattedDate(Date date)
{
    if (!date.isFinite())
        return {};
    const QLocale locale;
    // Flooring moves moments before 1970 to the earlier millisecond instead of towards zero.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(date.secondsSince1970() * 1000)));
    return locale.toString(local.date(), abbreviatedDateFormat(locale)) + QStringLiteral(", ")
           + locale.toString(local.time(), standardTimeFormat(locale));
}

} // namespace velmo
