/*
 * Hands the calendar's current reminder to the notch strip and passes a dismissal back to the
 * controller. No copy is kept here: each request reads the controller's choice and words it for
 * the time given, and the controller's change signal is forwarded as slotsChanged.
 */
#include "CalendarNotchSlots.h"

#include "CalendarReminderController.h"

namespace velmo {

CalendarNotchSlots::CalendarNotchSlots(CalendarReminderController& reminders, QObject* parent)
    : NotchSlotSource(parent)
    , m_reminders(reminders)
{
    connect(&m_reminders, &CalendarReminderController::currentChanged, this, &NotchSlotSource::slotsChanged);
}

std::optional<NotchReminder> CalendarNotchSlots::reminder(Date now) const
{
    const std::optional<CalendarPinnedReminder>& current = m_reminders.current();
    if (!current)
        return std::nullopt;
    return worded(*current, now);
}

void CalendarNotchSlots::dismissReminder(const QString& id)
{
    m_reminders.dismiss(id);
}

NotchReminder CalendarNotchSlots::worded(const CalendarPinnedReminder& reminder, Date now)
{
    // Worded once, so the chip, its tool tip and its accessible name show the same time.
    const QString time = reminder.timeLabel(now);
    return NotchReminder{
        .id = reminder.id,
        .title = reminder.title,
        .time = time,
        .help = reminder.title + QStringLiteral(" · ") + time + QStringLiteral("\nClick to dismiss reminder"),
        .accessibleName = QStringLiteral("Dismiss calendar reminder: ") + reminder.title + QStringLiteral(", ") + time,
    };
}

} // namespace velmo

#include "moc_CalendarNotchSlots.cpp"
