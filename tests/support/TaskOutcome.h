#pragma once

#include "common/AsyncOutcome.h"

#include <QCoroTask>
#include <QTest>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace velmo::test {

// Watches a coroutine from a test: the task runs on its own, and the test runs the event
// loop (or moves virtual time) until `done`, then reads the value or the exception.
template <class T>
struct TaskOutcome {
    bool done = false;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;

    // Runs the event loop until the task has finished; false when it did not in time.
    bool wait(int milliseconds = 5000) const
    {
        return QTest::qWaitFor([this] { return done; }, milliseconds);
    }

    // The error the task ended with, as `E`; nothing when it succeeded or threw another type.
    template <class E>
    std::optional<E> errorAs() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }
};

template <class T>
std::shared_ptr<TaskOutcome<T>> watch(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<TaskOutcome<T>>();
    // No captures: the coroutine keeps its own copies of the task and the outcome.
    [](QCoro::Task<T> running, std::shared_ptr<TaskOutcome<T>> out) -> QCoro::Task<> {
        Outcome<T> ended = co_await awaitOutcome(std::move(running));
        if (!ended) {
            out->error = ended.error();
        } else if constexpr (std::is_void_v<T>) {
            out->value = true;
        } else {
            out->value = std::move(ended.value());
        }
        out->done = true;
    }(std::move(task), outcome);
    return outcome;
}

} // namespace velmo::test
