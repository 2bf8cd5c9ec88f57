#include "NotchReminderText.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

namespace velmo {

namespace {

QDateTime local(Date date)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(date.secondsSince1970() * 1000), Qt::LocalTime);
}

// The locale's short time, without seconds where it has them (the C locale's does): a
// reminder is about the minute.
QString shortTimeFormat(const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    return format.remove(seconds);
}

} // namespace

QString NotchReminderText::title(const CalendarPinnedReminder& reminder)
{
    return reminder.title;
}

QString NotchReminderText::timeLabel(const CalendarPinnedReminder& reminder, Date now)
{
    const QDateTime start = local(reminder.start);
    const QLocale locale = QLocale::system();
    const QString time = locale.toString(start.time(), shortTimeFormat(locale));
    if (start.date() == local(now).date())
        return time;
    return locale.toString(start.date(), QLocale::ShortFormat) + QLatin1Char(' ') + time;
}

QString NotchReminderText::help(const CalendarPinnedReminder& reminder, Date now)
{
    return title(reminder) + QStringLiteral(" · ") + timeLabel(reminder, now)
           + QStringLiteral("\nClick to dismiss reminder");
}

QString NotchReminderText::accessibleName(const CalendarPinnedReminder& reminder, Date now)
{
    return QStringLiteral("Dismiss calendar reminder: ") + title(reminder) + QStringLiteral(", ")
           + timeLabel(reminder, now);
}

} // namespace velmo
