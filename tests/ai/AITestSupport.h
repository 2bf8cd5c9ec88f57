#pragma once

#include "ai/NoteAIError.h"
#include "store/Note.h"

#include "FakeHttpServer.h"
#include "TaskOutcome.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <variant>

namespace velmo {

// Tests print a case by its sentence.
inline std::ostream& operator<<(std::ostream& out, NoteAIError::Code code)
{
    return out << NoteAIError::message(code).toStdString();
}

} // namespace velmo

namespace velmo::test {

// An answer that never comes: the connection closes first.
inline FakeHttpResponse droppedConnection()
{
    FakeHttpResponse response;
    response.drop = true;
    return response;
}

// The case `action` threw; nothing when it threw no NoteAIError.
inline std::optional<NoteAIError::Code> noteAIFailure(const std::function<void()>& action)
{
    try {
        action();
    } catch (const NoteAIError& error) {
        return error.code();
    }
    return std::nullopt;
}

// The case a drafting task ended with, once it has ended.
inline std::optional<NoteAIError::Code> noteAIFailure(const std::shared_ptr<TaskOutcome<QStringList>>& outcome)
{
    EXPECT_TRUE(outcome->wait(20000));
    const auto error = outcome->errorAs<NoteAIError>();
    return error ? std::optional(error->code()) : std::nullopt;
}

// One answer as a generator reads it, and what it should give.
struct ParseCase {
    const char* name;
    QByteArray body;
    int status;
    std::variant<QStringList, NoteAIError::Code> expected;
};

// Checks every case against `parse` (a generator's static parse).
template <class Parse>
void expectParses(Parse parse, std::initializer_list<ParseCase> cases)
{
    for (const ParseCase& c : cases) {
        std::variant<QStringList, NoteAIError::Code> outcome;
        try {
            outcome = parse(c.body, c.status);
        } catch (const NoteAIError& error) {
            outcome = error.code();
        }
        EXPECT_EQ(outcome, c.expected) << c.name;
    }
}

inline Note noteWith(const QString& title, const QString& body)
{
    Note note;
    note.title = title;
    note.body = body;
    return note;
}

} // namespace velmo::test
