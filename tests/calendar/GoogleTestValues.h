#pragma once

#include "calendar/VelmoCalendarError.h"

#include "Thrown.h"

#include <QString>

#include <functional>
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

} // namespace velmo::test
