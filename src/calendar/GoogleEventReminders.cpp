/*
 * Carries an event's reminder settings to and from JSON, handing each entry of the list to the
 * reminder rule's own functions.
 */
#include "GoogleEventReminders.h"

#include "GoogleJson.h"

namespace velmo {

Json toJson(const GoogleEventReminders& reminders)
{
    Json out = Json::object();
    google_json::writeOptional(out, "useDefault", reminders.useDefault);
    google_json::writeOptional(out, "overrides", reminders.overrides);
    return out;
}

GoogleEventReminders readGoogleEventReminders(const Json& value)
{
    GoogleEventReminders reminders;
    reminders.useDefault = json::readOptionalBool(value, "useDefault");
    // A missing list stays absent, while an empty one stays present.
    reminders.overrides =
        google_json::readOptionalArray<GoogleReminderRule>(value, "overrides", readGoogleReminderRule);
    return reminders;
}

} // namespace velmo
