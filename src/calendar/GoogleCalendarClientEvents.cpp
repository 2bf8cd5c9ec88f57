// The Calendar API writes of GoogleCalendarClient: saving and deleting events.

#include "GoogleCalendarClient.h"

#include "CalendarDates.h"
#include "GoogleClientTransport.h"
#include "GoogleJson.h"
#include "VelmoCalendarError.h"

namespace velmo {

namespace {

using Code = VelmoCalendarError::Code;

// Parsing and reading both sit inside the try, so text that is not JSON and JSON that is not an
// event end alike as invalidResponse.
GoogleEventResource decodeEvent(const QByteArray& body)
{
    try {
        return readGoogleEventResource(google_json::parse(body));
    } catch (const JsonError&) {
        throw VelmoCalendarError(Code::invalidResponse);
    }
}

// Whether an event found under the draft's creation identifier is the draft's own event,
// saved by an earlier attempt whose answer never arrived.
bool isDraftsEvent(const CalendarEventDraft& draft, const GoogleEventResource& event)
{
    // Only the title is trimmed, so a draft titled " Lunch " matches "Lunch". A location or
    // description missing from the event equals an empty one in the draft.
    if (event.summary != draft.title.trimmed() || event.location.value_or(QString()) != draft.location
        || event.description.value_or(QString()) != draft.notes || event.isAllDay() != draft.allDay())
        return false;
    const std::optional<Date> start = event.start ? event.start->instant() : std::nullopt;
    const std::optional<Date> end = event.end ? event.end->instant() : std::nullopt;
    // Without both times the match cannot be shown, so the event counts as someone else's.
    if (!start || !end)
        return false;
    // Google's end of an all-day event is the day after the draft's last day.
    const Date draftEnd = draft.allDay() ? CalendarDates::calendar().addingDays(draft.end, 1) : draft.end;
    // An all-day draft whose last day is 3 May matches an event that ends on 4 May.
    return CalendarDates::internetTime(*start) == CalendarDates::internetTime(draft.start)
           && CalendarDates::internetTime(*end) == CalendarDates::internetTime(draftEnd);
}

// Asks Google to notify the guests. Saving and deleting share it; the lookup in repeatedCreation()
// changes nothing and goes without.
const GoogleCalendarClient::Query sendUpdates = {{QStringLiteral("sendUpdates"), QStringLiteral("all")}};

} // namespace

QCoro::Task<GoogleEventResource> GoogleCalendarClient::save(CalendarEventDraft draft, std::stop_token stop)
{
    if (const std::optional<VelmoCalendarError> invalid = draft.validationError())
        throw *invalid;
    // A reference into draft, so draft must not be moved from until original has been read for the
    // last time, in the 409 test below.
    const std::optional<GoogleEventResource>& original = draft.original();
    if (original && original->isReadOnly())
        throw VelmoCalendarError(Code::readOnly);

    QStringList path = {QStringLiteral("calendars"), draft.calendarID(), QStringLiteral("events")};
    if (original)
        path.append(original->id);
    // An existing event is patched under its own identifier; a new one is posted to the calendar's
    // event collection.
    const QByteArray method = original ? QByteArrayLiteral("PATCH") : QByteArrayLiteral("POST");
    // Sent as If-Match: if the event has changed on the server since it was read, Google answers
    // 412 and check() reports a conflict instead of overwriting the change.
    const std::optional<QString> etag = original ? original->etag : std::nullopt;
    const GoogleHttpResponse response = co_await api(path, sendUpdates, method, draft.payload(), etag, true, stop);
    // For a creation, 409 means the identifier is already taken, perhaps by this draft's own
    // earlier attempt. A 409 to a patch goes on to check() as a conflict.
    if (response.status == 409 && !original)
        co_return co_await repeatedCreation(std::move(draft), stop);
    GoogleClientTransport::check(response.status);
    co_return decodeEvent(response.body);
}

// Makes a repeated save harmless: it fetches the event that holds the draft's identifier and
// returns it as the result if it matches the draft. Any other event is a conflict and stays
// untouched.
QCoro::Task<GoogleEventResource> GoogleCalendarClient::repeatedCreation(CalendarEventDraft draft, std::stop_token stop)
{
    const QStringList path = {QStringLiteral("calendars"), draft.calendarID(), QStringLiteral("events"),
                              draft.creationID()};
    const GoogleHttpResponse response =
        co_await api(path, {}, QByteArrayLiteral("GET"), std::nullopt, std::nullopt, true, stop);
    GoogleClientTransport::check(response.status);
    GoogleEventResource existing = decodeEvent(response.body);
    if (!isDraftsEvent(draft, existing))
        throw VelmoCalendarError(Code::conflict);
    co_return existing;
}

// The etag makes the deletion conditional, so an event changed since it was read is kept and the
// caller gets a conflict. A missing event counts as success and must be caught before check(),
// which would throw removed.
QCoro::Task<> GoogleCalendarClient::deleteEvent(GoogleEventResource event, QString calendarID, std::stop_token stop)
{
    if (event.isReadOnly())
        throw VelmoCalendarError(Code::readOnly);
    const QStringList path = {QStringLiteral("calendars"), calendarID, QStringLiteral("events"), event.id};
    const GoogleHttpResponse response =
        co_await api(path, sendUpdates, QByteArrayLiteral("DELETE"), std::nullopt, event.etag, true, stop);
    // Already gone: what the user asked for.
    if (response.status == 404 || response.status == 410)
        co_return;
    GoogleClientTransport::check(response.status);
}

} // namespace velmo
