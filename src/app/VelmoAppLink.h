#pragma once

#include <QUrl>

namespace velmo::VelmoAppLink {

// "velmo://account" (scheme and host in any letter case, an optional "/" as the whole
// path): the link the cloud's web pages use to send the user back to the account setup.
// Anything more (user, password, port, query or fragment, even an empty one) is another link.
bool isCloudSetup(const QUrl& url);

} // namespace velmo::VelmoAppLink
