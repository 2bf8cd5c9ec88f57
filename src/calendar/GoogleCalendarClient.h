#pragma once

#include "GoogleCalendarCredentials.h"
#include "GoogleEndpoints.h"
#include "GoogleHttpRequest.h"
#include "common/Date.h"
#include "platform/Clock.h"
#include "platform/Scheduler.h"

#include <QCoroTask>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <stop_token>

namespace velmo {

class GoogleCalendarVault;
class GoogleClientTransport;
class GoogleOAuthLoopback;
class UrlOpener;

// Velmo's connection to the user's Google Calendar. This part holds the account: the
// credentials (the OAuth client and, once connected, the refresh token, kept in the vault),
// the browser sign-in, and the access tokens handed to Calendar requests, refreshed on
// demand with one refresh in flight for every caller. It lives on the main thread; every
// failure is a VelmoCalendarError (or the error of encoding the credentials).
class GoogleCalendarClient {
public:
    // The token endpoint's answer; other keys are ignored.
    struct Token {
        QString accessToken;
        std::optional<QString> refreshToken;
        // Seconds the access token lives.
        std::optional<double> expiresIn;
        // The granted scopes, separated by spaces.
        std::optional<QString> scope;
    };

    // The browser's whole visit to Google and back, the user's time included.
    static constexpr double signInTimeout = 180;
    // A token with this little time left is refreshed before use.
    static constexpr double refreshMargin = 90;
    // The lifetime assumed when Google names none.
    static constexpr double defaultTokenLifetime = 3600;
    static constexpr double tokenRequestTimeout = 60;
    static constexpr qsizetype maximumSecretSize = 1024;

    // `transport` is the connection to use (tests hand in theirs); without one the client
    // makes its own. Default credentials are kept only when their client identifier has the
    // right form, and never with a refresh token. Without `endpoints` the client cannot sign
    // in or refresh (setup).
    GoogleCalendarClient(GoogleCalendarVault& vault, GoogleClientTransport* transport,
                         std::optional<GoogleCalendarCredentials> defaultCredentials, UrlOpener& browser,
                         std::optional<GoogleEndpoints> endpoints, const Clock& clock = Clock::system(),
                         Scheduler& scheduler = Scheduler::main());
    // A sign-in or refresh still in flight ends as cancelled.
    ~GoogleCalendarClient();
    GoogleCalendarClient(const GoogleCalendarClient&) = delete;
    GoogleCalendarClient& operator=(const GoogleCalendarClient&) = delete;

    // The account as the callers read it after each operation.
    // Credentials are held whose refresh token is present and not empty.
    bool isConnected() const;
    // Credentials are held whose client identifier, as held, has the installed-app form.
    bool isConfigured() const;
    const std::optional<GoogleCalendarCredentials>& credentials() const { return m_credentials; }
    const std::optional<GoogleCalendarCredentials>& defaultCredentials() const { return m_defaultCredentials; }

    // Loads the stored connection once; while credentials are held it reads nothing. A
    // connection of the retired client without a grant moves to the application's own client,
    // in memory only.
    void restore();
    // Installs a client the user supplied (the identifier trimmed; the secret at most 1024
    // bytes). Throws setup for a malformed one, permission while connected.
    void configure(const QString& clientID, const QString& secret);
    // The browser sign-in: returns once the account is connected. A second sign-in ends the
    // first (cancelled). A failed sign-in leaves the account as it was.
    QCoro::Task<> signIn();
    // Ends a sign-in in progress and any refresh in flight.
    void cancelSignIn();
    // Forgets the grant but keeps the client; nothing is revoked at Google.
    QCoro::Task<> disconnect();

    // An access token for a Calendar request: the held one while more than 90 s are left
    // (unless `force`), otherwise a refreshed one. Every caller that finds a refresh in flight
    // shares it. A refused refresh leaves the account configured but not connected (signIn).
    QCoro::Task<QString> token(bool force);

private:
    struct RefreshFlight;

    QCoro::Task<> runRefresh(std::shared_ptr<RefreshFlight> flight, GoogleCalendarCredentials credentials);
    QCoro::Task<Token> tokenRequest(std::map<QString, QString> fields, std::stop_token stop);
    static Token decodeToken(const QByteArray& body);

    GoogleCalendarVault& m_vault;
    std::unique_ptr<GoogleClientTransport> m_ownTransport;
    GoogleClientTransport* m_transport;
    UrlOpener& m_browser;
    const Clock& m_clock;
    Scheduler& m_scheduler;
    std::optional<GoogleEndpoints> m_endpoints;
    std::optional<GoogleCalendarCredentials> m_defaultCredentials;
    std::optional<GoogleCalendarCredentials> m_credentials;
    std::optional<QString> m_accessToken;
    Date m_expires = Date::distantPast();
    std::shared_ptr<RefreshFlight> m_refresh;
    std::shared_ptr<GoogleOAuthLoopback> m_login;
    std::stop_source m_signInStop;
    quint64 m_generation = 0;
    // False once destruction has begun: work resuming afterwards touches nothing of the client.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmo
