/*
 * Builds and tears down the calendar client and answers whether it is connected or configured from
 * the credentials in memory, without reading the vault.
 */
#include "GoogleCalendarClient.h"

#include "GoogleClientTransport.h"
#include "VelmoCalendarError.h"
#include "oauth/GoogleOAuth.h"
#include "oauth/GoogleOAuthLoopback.h"

namespace velmo {

// m_ownTransport is declared before m_transport and so exists when its pointer is taken. A
// transport handed in is not owned and must outlive its use here.
GoogleCalendarClient::GoogleCalendarClient(GoogleCalendarVault& vault, GoogleClientTransport* transport,
                                           std::optional<GoogleCalendarCredentials> defaultCredentials,
                                           UrlOpener& browser, std::optional<GoogleEndpoints> endpoints,
                                           const Clock& clock, Scheduler& scheduler)
    : m_vault(vault)
    , m_ownTransport(transport ? nullptr : std::make_unique<GoogleClientTransport>(scheduler))
    , m_transport(transport ? transport : m_ownTransport.get())
    , m_browser(browser)
    , m_clock(clock)
    , m_scheduler(scheduler)
    , m_endpoints(std::move(endpoints))
{
    if (defaultCredentials && GoogleOAuth::isClientID(defaultCredentials->clientID))
        m_defaultCredentials = defaultCredentials->withoutRefreshToken();
}

GoogleCalendarClient::~GoogleCalendarClient()
{
    *m_alive = false;
    // Comes after the flag is lowered, so work resumed by this call can already tell that the
    // client is going.
    cancelSignIn();
}

bool GoogleCalendarClient::isConnected() const
{
    return m_credentials && m_credentials->hasRefreshToken();
}

bool GoogleCalendarClient::isConfigured() const
{
    // Looks at the identifier alone: credentials without a refresh token can be configured yet not
    // connected.
    return m_credentials && GoogleOAuth::isClientID(m_credentials->clientID);
}

} // namespace velmo
