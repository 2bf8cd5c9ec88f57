#pragma once

#include "calendar/CalendarPinnedReminder.h"
#include "common/Date.h"

#include <QString>

namespace velmo {

// The texts of the reminder chip. Every field of the reminder the notch reads is read here.
namespace NotchReminderText {

// The event's title as stored.
QString title(const CalendarPinnedReminder& reminder);
// When the event starts, in the user's locale: the short time, with the short date in front
// unless it starts today (in the local time zone, counted from `now`).
QString timeLabel(const CalendarPinnedReminder& reminder, Date now);
// "title · time" and the hint, for the tooltip.
QString help(const CalendarPinnedReminder& reminder, Date now);
// "Dismiss calendar reminder: title, time", for assistive technologies.
QString accessibleName(const CalendarPinnedReminder& reminder, Date now);

} // namespace NotchReminderText

} // namespace velmo
