/*
 * Registers the maker of the calendar pane and returns the feature; the maker keeps the controller
 * by reference, so the controller must outlive every call to it.
 */
#include "CalendarViews.h"

#include "CalendarPane.h"

#include "calendar/CalendarFeature.h"
#include "ui/PageViews.h"

namespace velmo {

std::unique_ptr<Feature> makeCalendarFeature(CalendarController& calendar, CalendarReminderController& reminders,
                                             PageViews& pages)
{
    pages.setSection(WorkspaceSection::calendar,
                     [&calendar](ViewContext&, QWidget* parent) { return new CalendarPane(calendar, parent); });
    return std::make_unique<CalendarFeature>(calendar, reminders);
}

} // namespace velmo
