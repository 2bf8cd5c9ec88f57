#pragma once

#include <QString>

#include <array>
#include <exception>
#include <optional>
#include <stdexcept>

namespace velmo {

// The cloud subsystem's failures; the text of each is the sentence shown to the user.
class VelmoCloudError : public std::exception {
public:
    enum class Code {
        unavailable,
        configuration,
        authentication,
        accountMismatch,
        keychain,
        invalidData,
        tooLarge,
        conflict,
        changed,
        storage,
    };

    // Every case, in declaration order.
    static constexpr std::array<Code, 10> allCodes = {
        Code::unavailable, Code::configuration, Code::authentication, Code::accountMismatch, Code::keychain,
        Code::invalidData, Code::tooLarge,      Code::conflict,       Code::changed,         Code::storage,
    };

    explicit VelmoCloudError(Code code) : m_code(code), m_utf8(message(code).toUtf8()) {}

    Code code() const { return m_code; }
    QString localizedDescription() const { return message(m_code); }
    const char* what() const noexcept override { return m_utf8.constData(); }
    bool operator==(const VelmoCloudError& other) const { return m_code == other.m_code; }

    static QString message(Code code);
    // The case of a cloud error; nothing for any other error (or none).
    static std::optional<Code> codeOf(const std::exception_ptr& error);

private:
    Code m_code;
    QByteArray m_utf8;
};

} // namespace velmo
