#pragma once

#include "calendar/CalendarPinnedReminder.h"
#include "common/Date.h"

#include <QString>

namespace velmo {

// The texts of the reminder chip. Every field of the reminder the notch reads is read here.
namespace NotchReminderText {

// The event's title as stored.
QString title(const CalendarPinnedReminder& reminder);
// When the event happens, as the reminder words it ("All day", or the start's time with its
// day when that is not today).
QString timeLabel(const CalendarPinnedReminder& reminder, Date now);
// "title · time" and the hint, for the tooltip.
QString help(const CalendarPinnedReminder& reminder, Date now);
// "Dismiss calendar reminder: title, time", for assistive technologies.
QString accessibleName(const CalendarPinnedReminder& reminder, Date now);

} // namespace NotchReminderText

} // namespace velmo
