#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace velmo {

// One piece of work in flight whose outcome several coroutines await: the first caller starts
// the work, later callers find the flight and wait for the same value or error. The work runs
// on its own and settles the flight once; settling again changes nothing, so a flight can also
// be ended early (a cancellation) while the work still runs.
template <class T>
class SharedFlight {
public:
    bool settled() const { return m_settled; }

    void succeed(T value)
    {
        if (m_settled)
            return;
        m_value = std::move(value);
        settle();
    }
    void fail(std::exception_ptr error)
    {
        if (m_settled)
            return;
        m_error = std::move(error);
        settle();
    }

    // co_await flight.wait(); then value() gives the outcome.
    struct Awaiter {
        SharedFlight& flight;
        bool await_ready() const noexcept { return flight.m_settled; }
        void await_suspend(std::coroutine_handle<> handle) { flight.m_waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{*this}; }

    // After settling: the value, or the error thrown again.
    const T& value() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
        return *m_value;
    }

private:
    void settle()
    {
        m_settled = true;
        const auto resuming = std::exchange(m_waiting, {});
        for (std::coroutine_handle<> handle : resuming)
            handle.resume();
    }

    bool m_settled = false;
    std::optional<T> m_value;
    std::exception_ptr m_error;
    std::vector<std::coroutine_handle<>> m_waiting;
};

} // namespace velmo
