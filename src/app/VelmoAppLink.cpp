#include "VelmoAppLink.h"

namespace velmo::VelmoAppLink {

bool isCloudSetup(const QUrl& url)
{
    if (!url.isValid())
        return false;
    // The authority holds user, password, host and port; it must be the host alone. QUrl
    // keeps an empty user ("velmo://@account") in the authority but not in userName().
    const QString path = url.path(QUrl::FullyEncoded);
    return url.scheme().compare(QLatin1String("velmo"), Qt::CaseInsensitive) == 0
           && url.authority(QUrl::FullyEncoded).compare(QLatin1String("account"), Qt::CaseInsensitive) == 0
           && url.port() == -1 && (path.isEmpty() || path == QLatin1String("/")) && !url.hasQuery()
           && !url.hasFragment();
}

} // namespace velmo::VelmoAppLink
