/*
 * Checks the two ways of dealing with a task's failure: awaitOutcome() turns the end of a task
 * into a value or a stored exception, and startDetached() sends the failure of a task nobody
 * awaits to an error path or to the detached-failure handler. Gate and Held suspend a task until
 * the test calls open(), which resumes it within that call, so results can be checked on the next
 * line. ReportedFailures collects what reaches the handler.
 */
#include "common/AsyncOutcome.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace velmo;

namespace {

// A wait the test ends by hand, so that a task fails after it has been suspended, as a
// network answer would make it.
struct Gate {
    // Holds one suspended task at a time; a second wait would overwrite the first handle. A task
    // must be waiting when open() is called, since resuming an empty handle is undefined.
    std::coroutine_handle<> waiting;

    // The handle is cleared before resuming, so a task that waits on the gate again can store its
    // new handle without losing it.
    void open() { std::exchange(waiting, {}).resume(); }
};

struct Held {
    Gate& gate;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { gate.waiting = handle; }
    void await_resume() const noexcept {}
};

QCoro::Task<int> answerAfter(Gate& gate, int value)
{
    co_await Held{gate};
    co_return value;
}

// The error is taken by value and thrown as its own type, so an int can be thrown as well as an
// exception class.
template <class E>
QCoro::Task<int> throwAfter(Gate& gate, E error)
{
    co_await Held{gate};
    throw error;
}

QCoro::Task<> throwAtOnce()
{
    throw std::runtime_error("at once");
    // Never reached, but it makes this function a coroutine. Without it the exception would leave
    // the call itself instead of being kept in the task.
    co_return;
}

// Reads what the detached-failure report receives while it lives.
class ReportedFailures {
public:
    ReportedFailures()
        : m_previous(setDetachedFailureHandler([this](std::exception_ptr error) { errors.push_back(error); }))
    {}
    ~ReportedFailures() { setDetachedFailureHandler(std::move(m_previous)); }

    // Declared before m_previous, whose initializer installs the handler, so the list exists
    // before anything can be reported into it.
    std::vector<std::exception_ptr> errors;

private:
    DetachedFailureHandler m_previous;
};

std::string messageOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "(not a std::exception)";
    }
}

} // namespace

TEST(AsyncOutcomeTest, HandsBackTheValueOrWhatWasThrown)
{
    Gate gate;
    std::optional<Outcome<int>> answered;
    // The gate and result are parameters, not captures: captures live in the lambda object, which
    // is gone at the end of this statement while the coroutine is still suspended.
    [](Gate& g, std::optional<Outcome<int>>& out) -> QCoro::Task<> {
        out = co_await awaitOutcome(answerAfter(g, 42));
    }(gate, answered);
    EXPECT_FALSE(answered);
    gate.open();
    ASSERT_TRUE(answered);
    ASSERT_TRUE(answered->succeeded());
    EXPECT_EQ(answered->value(), 42);

    std::optional<Outcome<int>> failed;
    [](Gate& g, std::optional<Outcome<int>>& out) -> QCoro::Task<> {
        out = co_await awaitOutcome(throwAfter(g, std::logic_error("late")));
    }(gate, failed);
    gate.open();
    ASSERT_TRUE(failed);
    EXPECT_FALSE(*failed);
    EXPECT_EQ(messageOf(failed->error()), "late");

    // Whatever type was thrown, also one that is no std::exception.
    std::optional<Outcome<int>> odd;
    [](Gate& g, std::optional<Outcome<int>>& out) -> QCoro::Task<> {
        out = co_await awaitOutcome(throwAfter(g, 7));
    }(gate, odd);
    gate.open();
    ASSERT_TRUE(odd);
    ASSERT_FALSE(*odd);
    EXPECT_EQ(messageOf(odd->error()), "(not a std::exception)");

    std::optional<Outcome<void>> atOnce;
    [](std::optional<Outcome<void>>& out) -> QCoro::Task<> { out = co_await awaitOutcome(throwAtOnce()); }(atOnce);
    ASSERT_TRUE(atOnce);
    EXPECT_EQ(messageOf(atOnce->error()), "at once");
}

TEST(AsyncOutcomeTest, ADetachedFailureTakesTheFlowsErrorPathWhileItsObjectLives)
{
    ReportedFailures reported;
    Gate gate;
    auto context = std::make_unique<QObject>();
    std::vector<std::string> handled;
    const auto handle = [&](std::exception_ptr error) { handled.push_back(messageOf(error)); };

    startDetached(throwAfter(gate, std::runtime_error("offline")), context.get(), handle);
    EXPECT_TRUE(handled.empty());
    gate.open();
    EXPECT_EQ(handled, std::vector<std::string>{"offline"});
    EXPECT_TRUE(reported.errors.empty());

    // Success takes neither path.
    startDetached(answerAfter(gate, 1), context.get(), handle);
    gate.open();
    EXPECT_EQ(handled.size(), 1u);

    // Once the object is gone, the failure has nowhere to be shown: it is reported.
    startDetached(throwAfter(gate, std::runtime_error("too late")), context.get(), handle);
    // The object goes while the task is suspended, so the failure comes after it. The count of
    // handled errors stays at 1, from "offline".
    context.reset();
    gate.open();
    EXPECT_EQ(handled.size(), 1u);
    ASSERT_EQ(reported.errors.size(), 1u);
    EXPECT_EQ(messageOf(reported.errors[0]), "too late");
}

TEST(AsyncOutcomeTest, AFailureWithNoErrorPathIsReportedNotDropped)
{
    ReportedFailures reported;
    Gate gate;
    QObject context;

    startDetached(throwAfter(gate, std::runtime_error("escaped")));
    gate.open();
    startDetached(throwAtOnce());
    // An error path that fails itself is reported too.
    startDetached(throwAfter(gate, std::runtime_error("first")), &context,
                  [](std::exception_ptr) { throw std::runtime_error("second"); });
    gate.open();
    startDetached(answerAfter(gate, 3));
    gate.open();

    std::vector<std::string> messages;
    for (const std::exception_ptr& error : reported.errors)
        messages.push_back(messageOf(error));
    // "first" is missing because it reached its error path; what that path threw, "second", is
    // reported instead. The successful task adds nothing.
    EXPECT_EQ(messages, (std::vector<std::string>{"escaped", "at once", "second"}));
}
