/*
 * Words a calendar reminder for the chip; the tooltip and the accessible name are both built from
 * title() and timeLabel(), so the wording stays the same in each.
 */
#include "NotchReminderText.h"

namespace velmo {

QString NotchReminderText::title(const CalendarPinnedReminder& reminder)
{
    return reminder.title;
}

QString NotchReminderText::timeLabel(const CalendarPinnedReminder& reminder, Date now)
{
    return reminder.timeLabel(now);
}

// The time is worded for the `now` passed in, so the text ages until it is built again.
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
