#pragma once

#include "GoogleReminderRule.h"

#include <QString>

#include <optional>
#include <vector>

namespace velmo {

// An entry of the user's Google calendar list.
struct GoogleCalendarListItem {
    // The calendar identifier used in event paths.
    QString id;
    // The calendar's own title, and the title the user gave it in their list.
    std::optional<QString> summary;
    std::optional<QString> summaryOverride;
    // True for the account's primary calendar.
    std::optional<bool> primary;
    // "owner", "writer", "reader", or another of Google's roles (such as free/busy only).
    std::optional<QString> accessRole;
    std::optional<QString> timeZone;
    // The reminders its events use by default.
    std::optional<std::vector<GoogleReminderRule>> defaultReminders;

    bool operator==(const GoogleCalendarListItem&) const = default;

    // Whether its events can be read: the roles are compared exactly.
    bool readable() const;
    // Whether its events can be created and changed: the role is "owner" or "writer".
    bool writable() const;
    // The name shown and sorted by: the user's title, else the calendar's, else its identifier.
    QString displayName() const;
};

Json toJson(const GoogleCalendarListItem& item);
GoogleCalendarListItem readGoogleCalendarListItem(const Json& value);

} // namespace velmo
