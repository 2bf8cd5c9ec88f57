#pragma once

#include "CalendarController.h"
#include "CalendarNotchSlots.h"
#include "CalendarReminderController.h"

#include "common/Feature.h"

namespace velmo {

// The calendar in the shell: the reminders load for the whole session and the chosen one
// shows at the notch; at shutdown a sign-in or a load in progress is cancelled.
class CalendarFeature final : public Feature {
public:
    CalendarFeature(CalendarController& calendar, CalendarReminderController& reminders)
        : m_calendar(calendar)
        , m_reminders(reminders)
        , m_notchSlots(reminders)
    {}

    void launch(bool) override { m_reminders.start(); }
    void shutdown() override
    {
        m_reminders.shutdown();
        m_calendar.cancelConnection();
        m_calendar.cancelLoad();
    }
    NotchSlotSource* notchSlots() override { return &m_notchSlots; }

private:
    CalendarController& m_calendar;
    CalendarReminderController& m_reminders;
    CalendarNotchSlots m_notchSlots;
};

} // namespace velmo
