/*
 * Maps a calendar event between its JSON and the record the app works with, and decides whether
 * the event may be changed. Reading goes field by field, handing dates, guests and reminders to
 * their own readers; writing mirrors it with the same keys. The id is the one field that is not
 * optional. Keys without a field here are dropped on reading, so the written JSON need not be all
 * that was received.
 */
#include "GoogleEventResource.h"

#include "GoogleJson.h"

namespace velmo {

bool GoogleEventResource::isReadOnly() const
{
    // One reason is enough. An absent event type passes as ordinary and an absent `locked` as
    // false, but an absent etag makes the event read-only.
    return (eventType && *eventType != u"default") || locked.value_or(false) || !etag || isSeriesMaster();
}

Json toJson(const GoogleEventResource::Attendee& attendee)
{
    Json out = Json::object();
    google_json::writeOptional(out, "email", attendee.email);
    google_json::writeOptional(out, "responseStatus", attendee.responseStatus);
    google_json::writeOptional(out, "self", attendee.isSelf);
    return out;
}

GoogleEventResource::Attendee readGoogleEventAttendee(const Json& value)
{
    GoogleEventResource::Attendee attendee;
    attendee.email = json::readOptionalString(value, "email");
    attendee.responseStatus = json::readOptionalString(value, "responseStatus");
    attendee.isSelf = json::readOptionalBool(value, "self");
    return attendee;
}

Json toJson(const GoogleEventResource& event)
{
    Json out = Json::object();
    // Written even when empty, unlike the fields below, which leave no key when they are absent.
    out["id"] = json::fromString(event.id);
    google_json::writeOptional(out, "etag", event.etag);
    google_json::writeOptional(out, "status", event.status);
    google_json::writeOptional(out, "summary", event.summary);
    google_json::writeOptional(out, "location", event.location);
    google_json::writeOptional(out, "description", event.description);
    google_json::writeOptional(out, "start", event.start);
    google_json::writeOptional(out, "end", event.end);
    google_json::writeOptional(out, "recurringEventId", event.recurringEventId);
    google_json::writeOptional(out, "recurrence", event.recurrence);
    google_json::writeOptional(out, "htmlLink", event.htmlLink);
    google_json::writeOptional(out, "eventType", event.eventType);
    google_json::writeOptional(out, "locked", event.locked);
    google_json::writeOptional(out, "attendees", event.attendees);
    google_json::writeOptional(out, "reminders", event.reminders);
    return out;
}

GoogleEventResource readGoogleEventResource(const Json& value)
{
    using google_json::readOptional;
    GoogleEventResource event;
    event.id = json::readString(value, "id");
    event.etag = json::readOptionalString(value, "etag");
    event.status = json::readOptionalString(value, "status");
    event.summary = json::readOptionalString(value, "summary");
    event.location = json::readOptionalString(value, "location");
    event.description = json::readOptionalString(value, "description");
    // Nothing is caught here: whatever a nested reader throws leaves this function too, so one
    // malformed part fails the whole event.
    event.start = readOptional<GoogleEventDate>(value, "start", readGoogleEventDate);
    event.end = readOptional<GoogleEventDate>(value, "end", readGoogleEventDate);
    event.recurringEventId = json::readOptionalString(value, "recurringEventId");
    // Presence is what counts: without a recurringEventId even an empty list makes
    // isSeriesMaster() true, and with it isReadOnly().
    event.recurrence = readOptional<QStringList>(value, "recurrence", json::toStringList);
    event.htmlLink = json::readOptionalString(value, "htmlLink");
    event.eventType = json::readOptionalString(value, "eventType");
    event.locked = json::readOptionalBool(value, "locked");
    event.attendees =
        google_json::readOptionalArray<GoogleEventResource::Attendee>(value, "attendees", readGoogleEventAttendee);
    event.reminders = readOptional<GoogleEventReminders>(value, "reminders", readGoogleEventReminders);
    return event;
}

} // namespace velmo
