#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace velmo {

// What an awaited task ended with: its value, or the exception it threw. A flow that must
// look at its state again after the wait (whether it was overtaken, whether its object is
// still there) before it handles a failure awaits the task through `awaitOutcome` instead
// of wrapping the wait in its own try and catch.
template <class T>
class Outcome {
public:
    static Outcome success(T value) { return Outcome(std::move(value), nullptr); }
    static Outcome failure(std::exception_ptr error) { return Outcome(std::nullopt, std::move(error)); }

    bool succeeded() const { return !m_error; }
    explicit operator bool() const { return succeeded(); }
    // Only after success.
    T& value() { return *m_value; }
    const T& value() const { return *m_value; }
    T* operator->() { return &*m_value; }
    const T* operator->() const { return &*m_value; }
    // Empty after success.
    std::exception_ptr error() const { return m_error; }

private:
    Outcome(std::optional<T> value, std::exception_ptr error) : m_value(std::move(value)), m_error(std::move(error)) {}

    std::optional<T> m_value;
    std::exception_ptr m_error;
};

template <>
class Outcome<void> {
public:
    static Outcome success() { return Outcome(nullptr); }
    static Outcome failure(std::exception_ptr error) { return Outcome(std::move(error)); }

    bool succeeded() const { return !m_error; }
    explicit operator bool() const { return succeeded(); }
    std::exception_ptr error() const { return m_error; }

private:
    explicit Outcome(std::exception_ptr error) : m_error(std::move(error)) {}

    std::exception_ptr m_error;
};

// Awaits `task` and hands back its value or what it threw (of any type); never throws itself.
template <class T>
QCoro::Task<Outcome<T>> awaitOutcome(QCoro::Task<T> task)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            co_return Outcome<T>::success();
        } else {
            co_return Outcome<T>::success(co_await task);
        }
    } catch (...) {
        co_return Outcome<T>::failure(std::current_exception());
    }
}

// Where a task started without anyone awaiting it sends what it threw. By default a debug
// build stops with a report, since a flow that lets an exception escape has a fault, and a
// release build drops it as before; tests install their own to see it.
using DetachedFailureHandler = std::function<void(std::exception_ptr)>;
// Returns the handler it replaces; an empty handler restores the default.
DetachedFailureHandler setDetachedFailureHandler(DetachedFailureHandler handler);
void reportDetachedFailure(std::exception_ptr error);

namespace detail {

template <class T, class OnFailure>
QCoro::Task<> runDetached(QCoro::Task<T> task, QPointer<QObject> context, OnFailure onFailure)
{
    Outcome<T> outcome = co_await awaitOutcome(std::move(task));
    if (outcome)
        co_return;
    if constexpr (std::is_invocable_v<OnFailure, std::exception_ptr>) {
        // The flow's own error path, as long as the object it reports to is there.
        if (!context) {
            reportDetachedFailure(outcome.error());
            co_return;
        }
        try {
            onFailure(outcome.error());
        } catch (...) {
            reportDetachedFailure(std::current_exception());
        }
    } else {
        reportDetachedFailure(outcome.error());
    }
}

} // namespace detail

// Starts `task` with nobody waiting for its end. What it throws goes to the detached-failure
// report, so no escaped exception is silently lost.
template <class T>
void startDetached(QCoro::Task<T> task)
{
    detail::runDetached(std::move(task), QPointer<QObject>(), nullptr);
}

// Starts `task` with nobody waiting for its end; what it throws is handed to `onFailure`
// (the flow's error path, which puts the object's state right and shows the failure) while
// `context` exists. Once `context` is gone, or when `onFailure` throws too, it goes to the
// detached-failure report.
template <class T, class OnFailure>
requires std::is_invocable_v<OnFailure, std::exception_ptr>
void startDetached(QCoro::Task<T> task, QObject* context, OnFailure onFailure)
{
    detail::runDetached(std::move(task), QPointer<QObject>(context), std::move(onFailure));
}

} // namespace velmo
