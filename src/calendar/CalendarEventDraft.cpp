/*
 * Fills the editable state of a calendar event, checks it and turns it into a request body. The
 * constructor and setAllDay() keep start and end in one of two forms: exact instants for a timed
 * draft, or the first and the last day, both included, for an all-day one. validationError() and
 * payload() read the pair according to the all-day flag, so the flag and both dates have to change
 * together.
 */
#include "CalendarEventDraft.h"

#include "CalendarDates.h"

#include <algorithm>

namespace velmo {

namespace {

constexpr double oneHour = 3600;

// Sets the wall clock on the local day that contains `day`. Adding nine hours to midnight would
// give 08:00 or 10:00 on a day when the clocks change by an hour in the night.
Date nineOClock(const CalendarDates::Calendar& calendar, Date day)
{
    return calendar.at(calendar.dayOf(day), QTime(9, 0));
}

Json dateObject(std::optional<QString> day, std::optional<QString> dateTime, std::optional<QString> timeZone)
{
    const auto textOrNull = [](const std::optional<QString>& text) { return text ? json::fromString(*text) : Json(); };
    Json out = Json::object();
    out["date"] = textOrNull(day);
    out["dateTime"] = textOrNull(dateTime);
    out["timeZone"] = textOrNull(timeZone);
    return out;
}

} // namespace

CalendarEventDraft::CalendarEventDraft(const QString& calendarID, Date day, const QString& timeZoneID,
                                       const std::optional<GoogleEventResource>& event)
    : m_id(QUuid::createUuid())
    , m_calendarID(calendarID)
    , m_original(event)
{
    const CalendarDates::Calendar calendar = CalendarDates::calendar();
    if (event) {
        title = event->summary.value_or(QString());
        location = event->location.value_or(QString());
        notes = event->description.value_or(QString());
    }
    const std::optional<Date> eventStart = event && event->start ? event->start->instant() : std::nullopt;
    start = eventStart ? *eventStart : nineOClock(calendar, day);
    m_allDay = event && event->isAllDay();
    const std::optional<Date> eventEnd = event && event->end ? event->end->instant() : std::nullopt;
    end = eventEnd ? *eventEnd : start + oneHour;
    // Google's end of an all-day event is the day after it; the draft keeps the last day.
    if (m_allDay)
        end = calendar.addingDays(end, -1);
    m_timeZoneID = event && event->start && event->start->timeZone ? *event->start->timeZone : timeZoneID;
    // Made once per draft, so each payload() of the same new event carries the same id.
    m_creationID = QUuid::createUuid().toString(QUuid::Id128);
}

void CalendarEventDraft::setAllDay(bool allDay)
{
    // A repeated call must change nothing: it would reset a timed draft to 09:00, and take the
    // last day off an all-day draft of several days, whose end is already a midnight.
    if (allDay == m_allDay)
        return;
    const CalendarDates::Calendar calendar = CalendarDates::calendar();
    if (allDay) {
        start = calendar.startOfDay(start);
        // An event ending exactly at midnight does not take in the day that begins there.
        end = std::max(calendar.startOfDay(end - 1), start);
    } else {
        start = nineOClock(calendar, start);
        // 4 to 6 March becomes 09:00 on the 4th to 10:00 on the 6th. The maximum leaves an hour
        // when the end's day lies before the start's.
        end = std::max(calendar.at(calendar.dayOf(end), QTime(10, 0)), start + oneHour);
    }
    m_allDay = allDay;
}

std::optional<VelmoCalendarError> CalendarEventDraft::validationError() const
{
    if (title.trimmed().isEmpty())
        return VelmoCalendarError(VelmoCalendarError::Code::emptyTitle);
    // The end names the last day itself, so equal days are a valid one-day event; a timed draft
    // needs an end later than its start.
    if (m_allDay) {
        const CalendarDates::Calendar calendar = CalendarDates::calendar();
        if (calendar.startOfDay(end) < calendar.startOfDay(start))
            return VelmoCalendarError(VelmoCalendarError::Code::invalidDates);
    } else if (!(start < end)) {
        return VelmoCalendarError(VelmoCalendarError::Code::invalidDates);
    }
    return std::nullopt;
}

Json CalendarEventDraft::payload() const
{
    Json out = Json::object();
    out["summary"] = json::fromString(title.trimmed());
    out["location"] = json::fromString(location);
    out["description"] = json::fromString(notes);
    if (m_allDay) {
        const CalendarDates::Calendar calendar = CalendarDates::calendar();
        out["start"] = dateObject(calendar.dayString(start), std::nullopt, std::nullopt);
        // Turns the last day back into Google's exclusive end: 2024-03-06 is sent as "2024-03-07".
        out["end"] = dateObject(CalendarDates::dayKey(calendar.dayOf(end).addDays(1)), std::nullopt, std::nullopt);
    } else {
        out["start"] = dateObject(std::nullopt, CalendarDates::internetTime(start), m_timeZoneID);
        out["end"] = dateObject(std::nullopt, CalendarDates::internetTime(end), m_timeZoneID);
    }
    if (!m_original)
        out["id"] = json::fromString(m_creationID);
    return out;
}

} // namespace velmo
