/*
 * Words the time left on a share link.
 */
#include "CloudRecording.h"

#include "common/InternetDate.h"

#include <cmath>

namespace velmo {

QString CloudRecording::expiryLabel(Date now) const
{
    const std::optional<Date> expiry = expiresAt ? readInternetDate(*expiresAt) : std::nullopt;
    if (!expiry)
        return QStringLiteral("Upload unfinished");
    // Rounded up, 61 seconds left read as 2 min; exactly 0 counts as expired.
    const double minutes = std::ceil((*expiry - now) / 60);
    if (!std::isfinite(minutes) || minutes < 1)
        return QStringLiteral("Share link expired");
    // The cap keeps the value within qint64's range before the cast.
    const qint64 m = qint64(std::min(minutes, 9.0e15));
    if (m < 60)
        return QStringLiteral("Expires in %1 min").arg(m);
    return QStringLiteral("Expires in %1h %2m").arg(m / 60).arg(m % 60);
}

} // namespace velmo
