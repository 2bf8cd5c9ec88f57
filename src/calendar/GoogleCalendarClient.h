#pragma once

#include "CalendarServing.h"
#include "GoogleHttpRequest.h"
#include "common/Date.h"
#include "oauth/GoogleCalendarCredentials.h"
#include "oauth/GoogleEndpoints.h"
#include "platform/Clock.h"
#include "platform/Scheduler.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <stop_token>

namespace velmo {

class GoogleCalendarVault;
class GoogleClientTransport;
class GoogleOAuthLoopback;
class UrlOpener;

// Velmo's connection to the user's Google Calendar. The account side holds the credentials
// (the OAuth client and, once connected, the refresh token, kept in the vault), the browser
// sign-in, and the access tokens handed to Calendar requests, refreshed on demand with one
// refresh in flight for every caller. The Calendar API side lists calendars and events and
// saves and deletes events, every request authorised with that token. It lives on the main
// thread; every failure is a VelmoCalendarError (or the error of encoding the credentials or
// a request body). A sign-in, a cancelled sign-in or a disconnection turns every request
// still out into `cancelled`.
class GoogleCalendarClient final : public CalendarServing {
public:
    // Query items, sent in this order.
    using Query = QList<std::pair<QString, QString>>;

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
    // Seconds a Calendar API request may take at most (the transport's own limits are shorter).
    static constexpr double apiRequestTimeout = 60;
    // Entries asked for per page, and pages read at most before a list counts as too long.
    static constexpr int pageSize = 250;
    static constexpr int maximumCalendarPages = 21;
    static constexpr int maximumEventPages = 41;

    // `transport` is the connection to use (tests hand in theirs); without one the client
    // makes its own. Default credentials are kept only when their client identifier has the
    // right form, and never with a refresh token. Without `endpoints` the client cannot sign
    // in or refresh (setup).
    GoogleCalendarClient(GoogleCalendarVault& vault, GoogleClientTransport* transport,
                         std::optional<GoogleCalendarCredentials> defaultCredentials, UrlOpener& browser,
                         std::optional<GoogleEndpoints> endpoints, const Clock& clock = Clock::system(),
                         Scheduler& scheduler = Scheduler::main());
    // A sign-in or refresh still in flight ends as cancelled.
    ~GoogleCalendarClient() override;
    GoogleCalendarClient(const GoogleCalendarClient&) = delete;
    GoogleCalendarClient& operator=(const GoogleCalendarClient&) = delete;

    // The account as the callers read it after each operation.
    // Credentials are held whose refresh token is present and not empty.
    bool isConnected() const override;
    // Credentials are held whose client identifier, as held, has the installed-app form.
    bool isConfigured() const override;
    const std::optional<GoogleCalendarCredentials>& credentials() const override { return m_credentials; }
    const std::optional<GoogleCalendarCredentials>& defaultCredentials() const override { return m_defaultCredentials; }

    // Loads the stored connection once; while credentials are held it reads nothing. A
    // connection of the retired client without a grant moves to the application's own client,
    // in memory only.
    void restore() override;
    // Installs a client the user supplied (the identifier trimmed; the secret at most 1024
    // bytes). Throws setup for a malformed one, permission while connected.
    void configure(const QString& clientID, const QString& secret) override;
    // The browser sign-in: returns once the account is connected. A second sign-in ends the
    // first (cancelled). A failed sign-in leaves the account as it was.
    QCoro::Task<> signIn() override;
    // Ends a sign-in in progress and any refresh in flight.
    void cancelSignIn() override;
    // Forgets the grant but keeps the client; nothing is revoked at Google.
    QCoro::Task<> disconnect() override;

    // The readable calendars ("owner", "writer", "reader"), each once, the primary first and
    // the rest by name as a file manager sorts (case-insensitive, numbers by value). Pages of
    // 250; a list that still goes on after 21 pages, or names a page twice, is incomplete.
    QCoro::Task<std::vector<GoogleCalendarListItem>> calendars(std::stop_token stop = {}) override;
    // The calendar's events overlapping [from, to] in start order, repeating events expanded,
    // each once; cancelled events and events whose start or end cannot be read are left out.
    // Pages of 250, at most 41.
    QCoro::Task<std::vector<GoogleEventResource>> events(QString calendarID, Date from, Date to,
                                                         std::stop_token stop = {}) override;
    // Validates the draft, refuses read-only events, then creates (POST) or changes (PATCH,
    // guarded by the event's etag) it, telling the guests. A creation Google refuses because
    // the draft's event already exists (an earlier attempt got through) returns that event
    // when it is the draft's, and is a conflict otherwise.
    QCoro::Task<GoogleEventResource> save(CalendarEventDraft draft, std::stop_token stop = {}) override;
    // Refuses read-only events, then deletes guarded by the etag, telling the guests.
    QCoro::Task<> deleteEvent(GoogleEventResource event, QString calendarID, std::stop_token stop = {}) override;

    // The address of a Calendar API call: each path segment percent-encoded on its own (only
    // RFC 3986's unreserved characters stay literal), the query items in the given order.
    static QUrl apiURL(const QUrl& base, const QStringList& path, const Query& query);

    // An access token for a Calendar request: the held one while more than 90 s are left
    // (unless `force`), otherwise a refreshed one. Every caller that finds a refresh in flight
    // shares it. A refused refresh leaves the account configured but not connected (signIn).
    QCoro::Task<QString> token(bool force);

private:
    struct RefreshFlight;

    // One authorised Calendar API request, whatever its status. After a 401 (when
    // `retryAuth`) the same request goes once more with a forced new token, and that answer
    // counts. An answer that arrives after the account changed, or after `stop`, is dropped
    // (cancelled).
    QCoro::Task<GoogleHttpResponse> api(QStringList path, Query query, QByteArray method, std::optional<Json> body,
                                        std::optional<QString> etag, bool retryAuth, std::stop_token stop);
    // Every page of a list, all or nothing.
    template <class T, class Read>
    QCoro::Task<std::vector<T>> allPages(QStringList path, Query query, int maximumPages, Read read,
                                         std::stop_token stop);
    QCoro::Task<GoogleEventResource> repeatedCreation(CalendarEventDraft draft, std::stop_token stop);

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
