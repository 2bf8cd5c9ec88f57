#pragma once

#include "GoogleCalendarCredentials.h"

#include <optional>

namespace velmo {

// Where the calendar client keeps its credentials. Failures throw OAuthError
// (keychain), or the error of encoding the credentials.
class GoogleCalendarVault {
public:
    virtual ~GoogleCalendarVault() = default;

    // The stored credentials, or nothing when none are stored.
    virtual std::optional<GoogleCalendarCredentials> load() = 0;
    // Replaces the stored credentials as a whole.
    virtual void save(const GoogleCalendarCredentials& credentials) = 0;
    // Removes them; nothing stored counts as done.
    virtual void remove() = 0;
};

} // namespace velmo
