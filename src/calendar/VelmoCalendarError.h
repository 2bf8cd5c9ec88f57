#pragma once

#include "oauth/OAuthError.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QString>

#include <array>
#include <exception>

namespace velmo {

// The calendar service's failures. Sign-in, the Google client, the credential store, event
// drafts and the calendar controller report every failure as one of these cases, and the
// calendar views show its description unchanged.
class VelmoCalendarError : public std::exception {
public:
    enum class Code {
        setup,
        keychain,
        signIn,
        cancelled,
        timeout,
        invalidResponse,
        permission,
        conflict,
        removed,
        offline,
        rateLimit,
        unavailable,
        invalidDates,
        emptyTitle,
        readOnly,
        incomplete,
    };

    // Every case, in declaration order.
    static constexpr std::array<Code, 16> allCodes = {
        Code::setup,        Code::keychain,   Code::signIn,   Code::cancelled,  Code::timeout,   Code::invalidResponse,
        Code::permission,   Code::conflict,   Code::removed,  Code::offline,    Code::rateLimit, Code::unavailable,
        Code::invalidDates, Code::emptyTitle, Code::readOnly, Code::incomplete,
    };

    explicit VelmoCalendarError(Code code) : m_code(code), m_utf8(message(code).toUtf8()) {}
    // A failure of the sign-in's own pieces, as the calendar tells it: the case of that name.
    explicit VelmoCalendarError(const OAuthError& error) : VelmoCalendarError(codeOf(error.code())) {}

    Code code() const { return m_code; }
    // The sentence shown to the user.
    QString errorDescription() const { return message(m_code); }
    QString localizedDescription() const { return message(m_code); }
    const char* what() const noexcept override { return m_utf8.constData(); }

    bool operator==(const VelmoCalendarError& other) const { return m_code == other.m_code; }
    friend size_t qHash(const VelmoCalendarError& error, size_t seed = 0) noexcept
    {
        return qHash(static_cast<int>(error.m_code), seed);
    }

    static QString message(Code code);
    static Code codeOf(OAuthError::Code code);
    // `error` as the calendar reports it: an OAuthError becomes its calendar case, anything
    // else stays as it is.
    static std::exception_ptr translated(std::exception_ptr error);

private:
    Code m_code;
    QByteArray m_utf8;
};

} // namespace velmo
