/*
 * Carries the start or end of an event to and from JSON and works out the instant it stands for.
 */
#include "GoogleEventDate.h"

#include "CalendarDates.h"
#include "GoogleJson.h"

namespace velmo {

std::optional<Date> GoogleEventDate::instant() const
{
    if (date)
        return CalendarDates::day(*date);
    if (dateTime)
        return Date::parseIso8601(*dateTime);
    return std::nullopt;
}

Json toJson(const GoogleEventDate& date)
{
    Json out = Json::object();
    google_json::writeOptional(out, "date", date.date);
    google_json::writeOptional(out, "dateTime", date.dateTime);
    google_json::writeOptional(out, "timeZone", date.timeZone);
    return out;
}

GoogleEventDate readGoogleEventDate(const Json& value)
{
    // The texts are kept as received; whether they form a date shows only when instant() parses
    // them.
    GoogleEventDate date;
    date.date = json::readOptionalString(value, "date");
    date.dateTime = json::readOptionalString(value, "dateTime");
    date.timeZone = json::readOptionalString(value, "timeZone");
    return date;
}

} // namespace velmo
