#pragma once

#include "common/Date.h"
#include "common/Json.h"
#include "platform/Clock.h"

#include <QString>

#include <vector>

namespace velmo {

struct GoogleCalendarListItem;
struct GoogleEventResource;

// One due or upcoming pop-up reminder of a Google Calendar event, as the notch shows it.
struct CalendarPinnedReminder {
    // 64 lower-case hexadecimal digits naming one occurrence of one event in one calendar:
    // every reminder of that occurrence shares it, whatever its minutes.
    QString id;
    // The event's summary, or "Untitled event" when it has none.
    QString title;
    Date startsAt;
    // For an all-day event, the start of the day after its last day.
    Date endsAt;
    // When the reminder is due: the start less its minutes.
    Date firesAt;
    bool allDay = false;

    bool operator==(const CalendarPinnedReminder&) const = default;

    // The time shown beside the title: "All day", the time alone for an event starting
    // today, else the short date and time in the user's locale.
    QString timeLabel(Date now = Clock::system().now()) const;

    // The pop-up reminders of one calendar's events, event after event in the given order
    // (the reminders of one event earliest minutes first). Cancelled events, events the
    // user declined, events without a readable, positive span and events without a pop-up
    // reminder of at most 28 days give none.
    static std::vector<CalendarPinnedReminder> schedule(const GoogleCalendarListItem& calendar,
                                                        const std::vector<GoogleEventResource>& events);

    // The identity of an occurrence: the SHA-256 of the compact JSON array of three strings
    // [calendarID, eventID, start seconds since 1970], the start written as its shortest
    // round-trip double (with a fraction part) and "/" escaped as "\/". It stays the same
    // across refreshes and launches.
    static QString identity(const QString& calendarID, const QString& eventID, Date start);
};

// Dates are written as seconds since 2001-01-01.
Json toJson(const CalendarPinnedReminder& reminder);
CalendarPinnedReminder readCalendarPinnedReminder(const Json& value);

} // namespace velmo
