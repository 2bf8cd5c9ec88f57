/*
 * Supplies the fixed set of Google addresses; the initialisers are positional, so their order must
 * match that of the struct's fields.
 */
#include "GoogleEndpoints.h"

namespace velmo {

GoogleEndpoints GoogleEndpoints::published()
{
    return {
        QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")),
        QUrl(QStringLiteral("https://oauth2.googleapis.com/token")),
        QUrl(QStringLiteral("https://www.googleapis.com/calendar/v3")),
        QUrl(QStringLiteral("https://calendar.google.com")),
        QUrl(QStringLiteral("https://www.google.com")),
    };
}

} // namespace velmo
