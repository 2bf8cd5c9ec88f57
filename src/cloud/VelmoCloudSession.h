#pragma once

#include "common/Date.h"
#include "common/Json.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace velmo {

// The signed-in account.
struct VelmoCloudUser {
    QUuid id;
    std::optional<QString> email;

    bool operator==(const VelmoCloudUser&) const = default;
};

// A signed-in session as the backend's authentication service issues it; the snake_case keys
// are the backend's, and the keyring item keeps the same JSON.
struct VelmoCloudSession {
    // The lifetime assumed for a session whose answer names none.
    static constexpr double defaultLifetime = 3600;

    QString access_token;
    QString refresh_token;
    std::optional<double> expires_in; // seconds
    std::optional<double> expires_at; // seconds since 1970
    VelmoCloudUser user;

    bool operator==(const VelmoCloudSession&) const = default;

    // A session fresh from the backend, given an expiry when it has none: `now` plus
    // `expires_in`, or plus an hour when that is absent too. A stated expiry is kept.
    VelmoCloudSession completed(Date now) const;
};

VelmoCloudUser readVelmoCloudUser(const Json& value);
Json toJson(const VelmoCloudUser& user);
// Strict: throws JsonError on a missing or mistyped required key; unknown keys are ignored.
VelmoCloudSession readVelmoCloudSession(const Json& value);
// Throws JsonError for a non-finite number.
Json toJson(const VelmoCloudSession& session);

} // namespace velmo
