#pragma once

#include "GoogleEventDate.h"
#include "GoogleEventReminders.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace velmo {

// A Google Calendar event as the Calendar API sends it.
struct GoogleEventResource {
    // A guest of the event.
    struct Attendee {
        std::optional<QString> email;
        // The guest's answer; "declined" is the one reminders look at.
        std::optional<QString> responseStatus;
        // True for the signed-in user's own entry (the key "self").
        std::optional<bool> isSelf;

        bool operator==(const Attendee&) const = default;
    };

    QString id;
    // The version tag, sent as "If-Match" when the event is changed or deleted.
    std::optional<QString> etag;
    // "cancelled" marks a cancelled event.
    std::optional<QString> status;
    std::optional<QString> summary;
    std::optional<QString> location;
    std::optional<QString> description;
    std::optional<GoogleEventDate> start;
    // For an all-day event, the day after its last day.
    std::optional<GoogleEventDate> end;
    // The series an occurrence of a repeating event belongs to.
    std::optional<QString> recurringEventId;
    // The repetition rules, present on the series itself.
    std::optional<QStringList> recurrence;
    std::optional<QString> htmlLink;
    // Absent or "default" for an ordinary event.
    std::optional<QString> eventType;
    std::optional<bool> locked;
    std::optional<std::vector<Attendee>> attendees;
    std::optional<GoogleEventReminders> reminders;

    bool operator==(const GoogleEventResource&) const = default;

    // Whether the start is a whole day (read or not).
    bool isAllDay() const { return start && start->date.has_value(); }
    // The series itself, as opposed to one of its occurrences.
    bool isSeriesMaster() const { return recurrence.has_value() && !recurringEventId.has_value(); }
    // Events Velmo never changes or deletes: special kinds, locked events, events without a
    // version tag (a change could not be guarded) and whole series.
    bool isReadOnly() const;
};

Json toJson(const GoogleEventResource::Attendee& attendee);
GoogleEventResource::Attendee readGoogleEventAttendee(const Json& value);

Json toJson(const GoogleEventResource& event);
GoogleEventResource readGoogleEventResource(const Json& value);

} // namespace velmo
