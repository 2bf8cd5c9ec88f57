/*
 * Converts a calendar list entry from and to Google's JSON, and answers from it what the user may
 * do with the calendar and what it is called. The reader and the writer use the same keys, so a
 * field added to one needs its counterpart in the other.
 */
#include "GoogleCalendarListItem.h"

#include "GoogleJson.h"

namespace velmo {

bool GoogleCalendarListItem::readable() const
{
    // An absent or unknown role gives false, so a calendar that shares only free/busy times is not
    // readable.
    return accessRole && (*accessRole == u"owner" || *accessRole == u"writer" || *accessRole == u"reader");
}

bool GoogleCalendarListItem::writable() const
{
    return accessRole && (*accessRole == u"owner" || *accessRole == u"writer");
}

QString GoogleCalendarListItem::displayName() const
{
    // Presence decides, not content: an override that is present but empty still wins.
    if (summaryOverride)
        return *summaryOverride;
    if (summary)
        return *summary;
    return id;
}

Json toJson(const GoogleCalendarListItem& item)
{
    Json out = Json::object();
    out["id"] = json::fromString(item.id);
    google_json::writeOptional(out, "summary", item.summary);
    google_json::writeOptional(out, "summaryOverride", item.summaryOverride);
    google_json::writeOptional(out, "primary", item.primary);
    google_json::writeOptional(out, "accessRole", item.accessRole);
    google_json::writeOptional(out, "timeZone", item.timeZone);
    google_json::writeOptional(out, "defaultReminders", item.defaultReminders);
    return out;
}

GoogleCalendarListItem readGoogleCalendarListItem(const Json& value)
{
    GoogleCalendarListItem item;
    // The identifier is the one field read as required; the others may be absent.
    item.id = json::readString(value, "id");
    item.summary = json::readOptionalString(value, "summary");
    item.summaryOverride = json::readOptionalString(value, "summaryOverride");
    item.primary = json::readOptionalBool(value, "primary");
    item.accessRole = json::readOptionalString(value, "accessRole");
    item.timeZone = json::readOptionalString(value, "timeZone");
    item.defaultReminders =
        google_json::readOptionalArray<GoogleReminderRule>(value, "defaultReminders", readGoogleReminderRule);
    return item;
}

} // namespace velmo
