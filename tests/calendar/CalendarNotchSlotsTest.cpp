#include "calendar/CalendarNotchSlots.h"
#include "calendar/CalendarReminderController.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmo;

namespace {

// A reminder controller whose choice the test makes.
struct ChosenReminders : CalendarReminderController {
    QStringList dismissed;
    explicit ChosenReminders(const QString& file) : CalendarReminderController(nullptr, file) {}
    void show(const std::optional<CalendarPinnedReminder>& reminder) { setCurrent(reminder); }
    // Records the id and leaves the current reminder in place, so the test has to clear it through
    // show().
    void dismiss(const QString& id) override { dismissed << id; }
};

// Starts 600 seconds after it fires and lasts 1,800 seconds.
CalendarPinnedReminder standup(bool allDay)
{
    return CalendarPinnedReminder{QStringLiteral("r7"), QStringLiteral("Stand-up"), Date(1'700'000'600),
                                  Date(1'700'002'400),  Date(1'700'000'000),        allDay};
}

} // namespace

TEST(CalendarNotchSlotsTest, TheStripShowsTheChosenReminderWordedAndDismissesIt)
{
    // Declared before the controller so that the folder outlives it.
    QTemporaryDir folder;
    ChosenReminders reminders(folder.filePath(QStringLiteral("calendar-reminder-dismissals.json")));
    CalendarNotchSlots slots(reminders);
    int changes = 0;
    QObject::connect(&slots, &NotchSlotSource::slotsChanged, [&] { ++changes; });
    const Date now(1'700'000'100);
    EXPECT_FALSE(slots.reminder(now));
    EXPECT_FALSE(slots.recording()) << "the calendar never shows a take";

    struct Case {
        const char* name;
        bool allDay;
        QString time;
    };
    // The expected time comes from timeLabel() because this test pins neither zone nor locale, so
    // a fixed text would depend on the computer.
    const Case cases[] = {
        {"timed, worded as the reminder words its start", false, standup(false).timeLabel(now)},
        {"all day", true, QStringLiteral("All day")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counting from here shows that one new choice gives exactly one signal.
        const int before = changes;
        reminders.show(standup(c.allDay));
        EXPECT_EQ(changes, before + 1);
        // The last two texts are built from the title and the time, so both follow the all-day
        // wording too.
        EXPECT_EQ(slots.reminder(now),
                  (NotchReminder{QStringLiteral("r7"), QStringLiteral("Stand-up"), c.time,
                                 QStringLiteral("Stand-up · ") + c.time + QStringLiteral("\nClick to dismiss reminder"),
                                 QStringLiteral("Dismiss calendar reminder: Stand-up, ") + c.time}));
    }

    slots.dismissReminder(QStringLiteral("r7"));
    EXPECT_EQ(reminders.dismissed, QStringList{"r7"});
    reminders.show(std::nullopt);
    EXPECT_FALSE(slots.reminder(now));
}
