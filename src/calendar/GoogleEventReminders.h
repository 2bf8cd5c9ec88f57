#pragma once

#include "GoogleReminderRule.h"

#include <optional>
#include <vector>

namespace velmo {

// The reminder settings of a Google Calendar event.
struct GoogleEventReminders {
    // True when the calendar's default reminders apply.
    std::optional<bool> useDefault;
    // The event's own reminders.
    std::optional<std::vector<GoogleReminderRule>> overrides;

    bool operator==(const GoogleEventReminders&) const = default;
};

Json toJson(const GoogleEventReminders& reminders);
GoogleEventReminders readGoogleEventReminders(const Json& value);

} // namespace velmo
