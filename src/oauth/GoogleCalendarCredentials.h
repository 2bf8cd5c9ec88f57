#pragma once

#include "common/Json.h"

#include <QString>

#include <optional>

namespace velmo {

// The Google Calendar connection: the OAuth client Velmo signs in with and, once the user
// has connected, the refresh token Google granted.
struct GoogleCalendarCredentials {
    QString clientID;
    // Empty when the client has no secret.
    QString clientSecret;
    // Absent (or empty) while not connected.
    std::optional<QString> refreshToken;

    bool hasRefreshToken() const { return refreshToken && !refreshToken->isEmpty(); }
    // The same client without its grant.
    GoogleCalendarCredentials withoutRefreshToken() const { return {clientID, clientSecret, std::nullopt}; }

    bool operator==(const GoogleCalendarCredentials&) const = default;
};

// Stored form: {"clientID", "clientSecret", "refreshToken" (left out when absent)}. Reading
// requires the first two as strings and ignores other keys; throws JsonError.
Json toJson(const GoogleCalendarCredentials& credentials);
GoogleCalendarCredentials googleCalendarCredentialsFromJson(const Json& object);

} // namespace velmo
