/*
 * Converts the Google credentials to and from JSON: an absent refresh token leaves its key out,
 * while a present but empty one is still written.
 */
#include "GoogleCalendarCredentials.h"

namespace velmo {

Json toJson(const GoogleCalendarCredentials& credentials)
{
    Json out = Json::object();
    out["clientID"] = json::fromString(credentials.clientID);
    out["clientSecret"] = json::fromString(credentials.clientSecret);
    if (credentials.refreshToken)
        out["refreshToken"] = json::fromString(*credentials.refreshToken);
    return out;
}

GoogleCalendarCredentials googleCalendarCredentialsFromJson(const Json& object)
{
    if (!object.is_object())
        throw JsonError("expected an object");
    // The values follow the struct's field order, so reordering its fields would mix them up.
    return {json::readString(object, "clientID"), json::readString(object, "clientSecret"),
            json::readOptionalString(object, "refreshToken")};
}

} // namespace velmo
