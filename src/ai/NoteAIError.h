#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <exception>

namespace velmo {

// Why drafting tasks from a note failed, or why the OpenAI key could not be used. Both
// generators and the key store report every failure as one of these cases (or as
// NoteAICancelled), and the review and the AI settings show the case's sentence unchanged.
class NoteAIError : public std::exception {
public:
    enum class Code {
        sharedLimit,
        sharedUnavailable,
        sharedConnection,
        installationKey,
        clock,
        missingKey,
        invalidKey,
        keychain,
        emptyNote,
        longNote,
        invalidModel,
        authentication,
        quota,
        rateLimit,
        unavailable,
        invalidResponse,
        incomplete,
        refusal,
        connection,
    };

    // Every case, in declaration order.
    static constexpr std::array<Code, 19> allCodes = {
        Code::sharedLimit, Code::sharedUnavailable, Code::sharedConnection, Code::installationKey,
        Code::clock,       Code::missingKey,        Code::invalidKey,       Code::keychain,
        Code::emptyNote,   Code::longNote,          Code::invalidModel,     Code::authentication,
        Code::quota,       Code::rateLimit,         Code::unavailable,      Code::invalidResponse,
        Code::incomplete,  Code::refusal,           Code::connection,
    };

    explicit NoteAIError(Code code) : m_code(code), m_utf8(message(code).toUtf8()) {}

    Code code() const { return m_code; }
    // The sentence shown to the user.
    QString localizedDescription() const { return message(m_code); }
    const char* what() const noexcept override { return m_utf8.constData(); }

    bool operator==(const NoteAIError& other) const { return m_code == other.m_code; }

    static QString message(Code code);

    // Said instead of drafting when Velmo runs an isolated test workspace (--data-directory):
    // nothing there may reach an AI service.
    static const QString isolatedWorkspaceMessage;

private:
    Code m_code;
    QByteArray m_utf8;
};

// The drafting was stopped by its caller (a newer request, a closed review) before it ended.
// Never shown: the review drops what a stopped request reports.
class NoteAICancelled : public std::exception {
public:
    const char* what() const noexcept override { return "drafting was cancelled"; }
};

} // namespace velmo
