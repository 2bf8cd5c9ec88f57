#pragma once

#include "common/Date.h"
#include "common/Json.h"

#include <QString>

#include <optional>

namespace velmo {

// The start or end of a Google Calendar event: a day for an all-day event, an instant for a
// timed one.
struct GoogleEventDate {
    // A day key "yyyy-MM-dd".
    std::optional<QString> date;
    // An RFC 3339 instant with its offset.
    std::optional<QString> dateTime;
    // The time zone the event was entered in; it plays no part in reading the instant.
    std::optional<QString> timeZone;

    bool operator==(const GoogleEventDate&) const = default;

    // The instant this date stands for, as the calendar pages show events: a day is its
    // local midnight in the current time zone (and wins even when `dateTime` is there too);
    // otherwise `dateTime`, which must carry its offset. Nothing when what decides is
    // unreadable.
    std::optional<Date> instant() const;
};

Json toJson(const GoogleEventDate& date);
GoogleEventDate readGoogleEventDate(const Json& value);

} // namespace velmo
