#include "OAuthError.h"

namespace velmo {

const char* OAuthError::what() const noexcept
{
    // For a developer's eyes only; users read the sentence of the flow that signed in.
    switch (m_code) {
    case Code::setup: return "OAuth client or redirect not usable";
    case Code::keychain: return "OAuth credentials unavailable in the keyring";
    case Code::cancelled: return "OAuth sign-in cancelled";
    case Code::timeout: return "OAuth sign-in timed out";
    case Code::unavailable: return "OAuth sign-in unavailable";
    }
    return "OAuth sign-in failed";
}

} // namespace velmo
