#pragma once

#include "common/Feature.h"

#include <memory>

namespace velmo {

class CalendarController;
class CalendarReminderController;
class PageViews;

// The calendar in the shell, with its pane as the Calendar section of the dashboard.
std::unique_ptr<Feature> makeCalendarFeature(CalendarController& calendar, CalendarReminderController& reminders,
                                             PageViews& pages);

} // namespace velmo
