#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QMetaObject>
#include <QThreadPool>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace velmo {

namespace detail {

// The outcome of one piece of work, settled on the main thread.
template <class Value>
struct OffMainThreadOutcome {
    std::optional<Value> value;
    std::exception_ptr error;
    bool settled = false;
    std::coroutine_handle<> waiting;

    struct Awaiter {
        OffMainThreadOutcome& outcome;
        bool await_ready() const noexcept { return outcome.settled; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { outcome.waiting = handle; }
        void await_resume() const noexcept {}
    };
};

template <class Value>
QCoro::Task<Value> awaitOffMainThread(std::shared_ptr<OffMainThreadOutcome<Value>> outcome)
{
    co_await typename OffMainThreadOutcome<Value>::Awaiter{*outcome};
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    co_return std::move(*outcome->value);
}

// Lowers the calling thread's scheduling priority a little, once per thread: a thread of the
// pool that decodes a large cloud copy then gives way whenever the interface, or the desktop's
// accessibility bus answering a screen reader, wants a processor, instead of taking turns with
// them. Lasts as long as the thread (raising it again takes a privilege).
void yieldToTheInterface();

} // namespace detail

// Runs `work` on a thread of the application's pool and resumes the awaiting coroutine on the
// main thread with what it returned, or throws there what it threw. For work on values that
// `work` owns outright (decoding, validating, encoding a copy): the main thread keeps running
// meanwhile, so the work touches nothing the main thread may change or destroy. Work that
// returns nothing yields true.
//
// With GCC 12, a lambda with init-captures must not be a temporary of a co_await expression
// (it is destroyed twice): name it first, `auto work = [...] {...};`, and pass it with
// std::move. For the same reason this is no coroutine itself.
template <class Work>
auto offMainThread(Work work)
{
    using T = std::invoke_result_t<Work&>;
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
    using Outcome = detail::OffMainThreadOutcome<Value>;
    auto outcome = std::make_shared<Outcome>();
    QThreadPool::globalInstance()->start([outcome, job = std::make_shared<Work>(std::move(work))] {
        detail::yieldToTheInterface();
        std::optional<Value> value;
        std::exception_ptr error;
        try {
            if constexpr (std::is_void_v<T>) {
                (*job)();
                value = true;
            } else {
                value.emplace((*job)());
            }
        } catch (...) {
            error = std::current_exception();
        }
        auto result = std::make_shared<std::pair<std::optional<Value>, std::exception_ptr>>(std::move(value), error);
        // Settled on the main thread, where the awaiting coroutine then goes on.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [outcome, result] {
                outcome->value = std::move(result->first);
                outcome->error = result->second;
                outcome->settled = true;
                if (const std::coroutine_handle<> waiting = std::exchange(outcome->waiting, {}))
                    waiting.resume();
            },
            Qt::QueuedConnection);
    });
    return detail::awaitOffMainThread<Value>(std::move(outcome));
}

} // namespace velmo
