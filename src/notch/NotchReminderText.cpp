#include "NotchReminderText.h"

#include <QDateTime>
#include <QLocale>

namespace velmo {

namespace {

QDateTime local(Date date)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(date.secondsSince1970() * 1000), Qt::LocalTime);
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
    if (start.date() == local(now).date())
        return locale.toString(start.time(), QLocale::ShortFormat);
    return locale.toString(start, QLocale::ShortFormat);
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
