#pragma once

#include <exception>

namespace velmo {

// The failures of a browser sign-in's own pieces: the random values, the authorisation
// address, the loopback receiver and the Google credentials in the keyring. They carry no
// sentence of their own: each flow that signs in (the calendar's Google connection, the cloud
// account) tells the user in its own words, so a calendar failure keeps reading as the
// calendar's and a cloud failure as the cloud's.
class OAuthError : public std::exception {
public:
    enum class Code {
        // The client identifier or the redirect address cannot be used.
        setup,
        // The keyring could not be read or written, or its item is not ours.
        keychain,
        // The user declined in the browser, or the flow was ended.
        cancelled,
        // The sign-in's time ran out.
        timeout,
        // No random values, or no port to listen on.
        unavailable,
    };

    explicit OAuthError(Code code) : m_code(code) {}

    Code code() const { return m_code; }
    const char* what() const noexcept override;

    bool operator==(const OAuthError& other) const { return m_code == other.m_code; }

private:
    Code m_code;
};

} // namespace velmo
