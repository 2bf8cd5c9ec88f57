#pragma once

#include "GoogleCalendarCredentials.h"
#include "GoogleEndpoints.h"

#include <optional>
#include <string_view>

namespace velmo {

class AppInfo;

// The application's own Google client and addresses, from the build's app information, and
// the move of a connection away from the retired built-in client.
namespace GoogleCalendarDefaults {

// App information keys.
inline constexpr std::string_view clientIDKey = "VelmoGoogleClientID";
inline constexpr std::string_view clientSecretKey = "VelmoGoogleClientSecret";
inline constexpr std::string_view authorizationURLKey = "VelmoGoogleAuthorizationURL";
inline constexpr std::string_view tokenURLKey = "VelmoGoogleTokenURL";
inline constexpr std::string_view apiURLKey = "VelmoGoogleAPIURL";
inline constexpr std::string_view calendarWebURLKey = "VelmoGoogleCalendarWebURL";
inline constexpr std::string_view webURLKey = "VelmoGoogleWebURL";

// The client identifier Velmo once had built in. Connections made with it move to the
// application's own client at their next sign-in.
QString retiredClientID();

// The application's own client, without a refresh token; nothing when the app information
// names no client identifier of the right form (taken as it stands, not trimmed). A missing
// secret is the empty one.
std::optional<GoogleCalendarCredentials> bundledCredentials(const AppInfo& info);

// Google's addresses as the app information names them; nothing when the authorisation,
// token or API address is missing or not a secure address (http only to the loopback).
std::optional<GoogleEndpoints> endpoints(const AppInfo& info);

// The client to move to when `current` still uses the retired client: the defaults without
// any refresh token (the moved connection needs a new sign-in). Nothing otherwise, and
// nothing when the defaults are missing, malformed or the retired client themselves.
std::optional<GoogleCalendarCredentials> replacement(const std::optional<GoogleCalendarCredentials>& current,
                                                     const std::optional<GoogleCalendarCredentials>& defaults);

} // namespace GoogleCalendarDefaults

} // namespace velmo
