#pragma once

#include "oauth/OAuthError.h"

#include "GoogleTestClients.h"
#include "Thrown.h"

#include <functional>
#include <optional>

namespace velmo::test {

// The sign-in error `action` threw; nothing when it threw none.
inline std::optional<OAuthError::Code> errorOf(const std::function<void()>& action)
{
    return thrownAs<OAuthError>(action, &OAuthError::code);
}

} // namespace velmo::test
