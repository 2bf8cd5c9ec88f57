/*
 * Carries one reminder, its method and its minutes, to and from JSON; a field that is absent on
 * one side stays absent on the other.
 */
#include "GoogleReminderRule.h"

#include "GoogleJson.h"

namespace velmo {

Json toJson(const GoogleReminderRule& rule)
{
    Json out = Json::object();
    google_json::writeOptional(out, "method", rule.method);
    google_json::writeOptional(out, "minutes", rule.minutes);
    return out;
}

GoogleReminderRule readGoogleReminderRule(const Json& value)
{
    GoogleReminderRule rule;
    rule.method = json::readOptionalString(value, "method");
    rule.minutes = json::readOptionalInt(value, "minutes");
    return rule;
}

} // namespace velmo
