#pragma once

#include "calendar/VelmoCalendarError.h"

#include "GoogleTestClients.h"
#include "TaskOutcome.h"
#include "Thrown.h"

#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::test {

// The calendar error `action` threw; nothing when it threw none.
inline std::optional<VelmoCalendarError::Code> errorOf(const std::function<void()>& action)
{
    return thrownAs<VelmoCalendarError>(action, &VelmoCalendarError::code);
}

// The calendar error a watched task ended with, once it has ended (waiting for it); nothing
// when it succeeded or threw something else.
template <class T>
std::optional<VelmoCalendarError::Code> failure(const std::shared_ptr<TaskOutcome<T>>& outcome)
{
    EXPECT_TRUE(outcome->wait());
    const auto error = outcome->template errorAs<VelmoCalendarError>();
    return error ? std::optional<VelmoCalendarError::Code>(error->code()) : std::nullopt;
}

} // namespace velmo::test
