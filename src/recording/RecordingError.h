#pragma once

#include "platform/FileSystem.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <exception>

namespace velmo {

// A failure of recording, Studio or publishing work: it carries the exact sentence shown to
// the user, which the code that throws it chooses.
class RecordingError : public std::exception {
public:
    explicit RecordingError(QString sentence) : m_sentence(std::move(sentence)), m_utf8(m_sentence.toUtf8()) {}

    QString errorDescription() const { return m_sentence; }
    const char* what() const noexcept override { return m_utf8.constData(); }
    bool operator==(const RecordingError& other) const { return m_sentence == other.m_sentence; }

private:
    QString m_sentence;
    QByteArray m_utf8;
};

// A failure in the page's own words: a file that could not be read or written says so, never
// the system's text with its paths; recording's own failures (and the cloud's) carry theirs.
inline QString sentenceOf(const std::exception& error)
{
    if (dynamic_cast<const FileError*>(&error))
        return QStringLiteral("One of this recording’s files couldn’t be read or written.");
    return QString::fromUtf8(error.what());
}

// A movie the media layer could not read, in the page's own words.
inline QString unreadableMovieSentence()
{
    return QStringLiteral("This recording’s movie couldn’t be read.");
}

// The sentence a failure carries (as above); anything else thrown says `otherwise`.
inline QString sentenceOf(const std::exception_ptr& failure, const QString& otherwise)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return sentenceOf(error);
    } catch (...) {
        return otherwise;
    }
}

// The source picker's own failures.
class RecordingPickerError : public std::exception {
public:
    enum class Code { alreadyUsed, inUse };
    static constexpr std::array<Code, 2> allCodes = {Code::alreadyUsed, Code::inUse};

    explicit RecordingPickerError(Code code) : m_code(code), m_utf8(message(code).toUtf8()) {}

    Code code() const { return m_code; }
    QString errorDescription() const { return message(m_code); }
    const char* what() const noexcept override { return m_utf8.constData(); }

    static QString message(Code code)
    {
        switch (code) {
        case Code::alreadyUsed: return QStringLiteral("Choose a recording source again.");
        case Code::inUse: return QStringLiteral("Finish the current screen recording before starting another.");
        }
        return {};
    }

private:
    Code m_code;
    QByteArray m_utf8;
};

} // namespace velmo
