#pragma once

#include <QString>

namespace velmo::test {

// Client identifiers of the installed-app form, standing for Velmo's own client and one a
// user set up.
inline const QString ownClient = QStringLiteral("111111111111-velmoown.apps.googleusercontent.com");
inline const QString userClient = QStringLiteral("222222222222-userclient.apps.googleusercontent.com");

} // namespace velmo::test
