/*
 * Converts sessions and their user to and from JSON, and fixes a session's expiry. The reader
 * accepts a session without either expiry field; completed() then turns the relative lifetime into
 * an absolute time, which still means the same after the session is stored and read back.
 */
#include "VelmoCloudSession.h"

namespace velmo {

using namespace json;

VelmoCloudSession VelmoCloudSession::completed(Date now) const
{
    VelmoCloudSession session = *this;
    // With now at 1000000, an expires_in of 600 gives 1000600, and a missing one gives 1003600.
    if (!session.expires_at)
        session.expires_at = now.secondsSince1970() + expires_in.value_or(defaultLifetime);
    return session;
}

namespace {

std::optional<double> readOptionalDouble(const Json& o, std::string_view key)
{
    const Json* value = find(o, key);
    // The explicit optional type gives both branches a common type; a bare double and nullopt have
    // none.
    return value ? std::optional<double>(toDouble(*value)) : std::nullopt;
}

} // namespace

VelmoCloudUser readVelmoCloudUser(const Json& j)
{
    return VelmoCloudUser{readUuid(j, "id"), readOptionalString(j, "email")};
}

Json toJson(const VelmoCloudUser& user)
{
    Json out = Json::object();
    out["id"] = fromUuid(user.id);
    if (user.email)
        out["email"] = fromString(*user.email);
    return out;
}

VelmoCloudSession readVelmoCloudSession(const Json& j)
{
    VelmoCloudSession s;
    s.access_token = readString(j, "access_token");
    s.refresh_token = readString(j, "refresh_token");
    s.expires_in = readOptionalDouble(j, "expires_in");
    s.expires_at = readOptionalDouble(j, "expires_at");
    // The user is required, so a session without one is refused even if both tokens are present.
    s.user = readVelmoCloudUser(require(j, "user"));
    return s;
}

Json toJson(const VelmoCloudSession& s)
{
    Json out = Json::object();
    out["access_token"] = fromString(s.access_token);
    out["refresh_token"] = fromString(s.refresh_token);
    if (s.expires_in)
        out["expires_in"] = fromDouble(*s.expires_in);
    if (s.expires_at)
        out["expires_at"] = fromDouble(*s.expires_at);
    out["user"] = toJson(s.user);
    return out;
}

} // namespace velmo
