/*
 * Reads the application's own Google client and addresses from the app information, and decides
 * when a stored client must give way to it. When something required is missing, the result is
 * nullopt rather than a half-filled value.
 */
#include "GoogleCalendarDefaults.h"

#include "GoogleOAuth.h"
#include "platform/AppInfo.h"

namespace velmo::GoogleCalendarDefaults {

QString retiredClientID()
{
    return QStringLiteral(VELMO_GOOGLE_RETIRED_CLIENT_ID);
}

std::optional<GoogleCalendarCredentials> bundledCredentials(const AppInfo& info)
{
    const std::optional<QString> clientID = info.string(clientIDKey);
    if (!clientID || !GoogleOAuth::isClientID(*clientID))
        return std::nullopt;
    return GoogleCalendarCredentials{*clientID, info.string(clientSecretKey).value_or(QString()), std::nullopt};
}

std::optional<GoogleEndpoints> endpoints(const AppInfo& info)
{
    const std::optional<QUrl> authorization = info.address(authorizationURLKey);
    const std::optional<QUrl> token = info.address(tokenURLKey);
    const std::optional<QUrl> api = info.address(apiURLKey);
    if (!authorization || !token || !api)
        return std::nullopt;
    // The two web addresses are optional: a missing one becomes an empty QUrl and does not fail
    // the others.
    return GoogleEndpoints{*authorization, *token, *api, info.address(calendarWebURLKey).value_or(QUrl()),
                           info.address(webURLKey).value_or(QUrl())};
}

std::optional<GoogleCalendarCredentials> replacement(const std::optional<GoogleCalendarCredentials>& current,
                                                     const std::optional<GoogleCalendarCredentials>& defaults)
{
    const QString retired = retiredClientID();
    if (!current || current->clientID != retired)
        return std::nullopt;
    // Defaults that name the retired client are turned down, since moving to them would leave the
    // connection due for replacement again.
    if (!defaults || !GoogleOAuth::isClientID(defaults->clientID) || defaults->clientID == retired)
        return std::nullopt;
    return defaults->withoutRefreshToken();
}

} // namespace velmo::GoogleCalendarDefaults
