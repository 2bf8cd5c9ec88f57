#pragma once

#include "CalendarPinnedReminder.h"

#include "notch/NotchSlotSource.h"

namespace velmo {

class CalendarReminderController;

// The calendar's part of the notch strip: the reminder its controller chose, worded for the
// strip, and dismissing it from the strip's chip.
class CalendarNotchSlots final : public NotchSlotSource {
    Q_OBJECT

public:
    explicit CalendarNotchSlots(CalendarReminderController& reminders, QObject* parent = nullptr);

    std::optional<NotchReminder> reminder(Date now) const override;
    void dismissReminder(const QString& id) override;

    // The chip's texts for `reminder` at `now`: the title as stored, when it happens ("All
    // day", or the start's time with its day when that is not today's), "title · time" with
    // the hint as the tool tip, and "Dismiss calendar reminder: title, time".
    static NotchReminder worded(const CalendarPinnedReminder& reminder, Date now);

private:
    CalendarReminderController& m_reminders;
};

} // namespace velmo
