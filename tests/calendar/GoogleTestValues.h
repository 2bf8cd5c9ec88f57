#pragma once

#include "calendar/VelmoCalendarError.h"

#include "TaskOutcome.h"
#include "Thrown.h"

#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::test {

// Client identifiers of the installed-app form, standing for Velmo's own client and one a
// user set up.
inline const QString ownClient = QStringLiteral("111111111111-velmoown.apps.googleusercontent.com");
inline const QString userClient = QStringLiteral("222222222222-userclient.apps.googleusercontent.com");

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
