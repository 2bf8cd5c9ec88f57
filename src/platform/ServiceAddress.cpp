/*
 * Rejects malformed addresses first, then decides by scheme; plain http compares literal hosts, so
 * the name localhost is refused.
 */
#include "ServiceAddress.h"

namespace velmo {

bool isServiceAddress(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasFragment())
        return false;
    // QUrl keeps the scheme in lower case, so HTTPS matches too.
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme == QLatin1String("http")) {
        const QString host = url.host();
        return host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
    }
    return false;
}

} // namespace velmo
