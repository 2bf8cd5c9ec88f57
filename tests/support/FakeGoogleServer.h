#pragma once

#include "FakeHttpServer.h"

#include "common/Json.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace velmo::test {

// Google's OAuth endpoints and Calendar API as a test needs them, on a FakeHttpServer: an
// authorisation endpoint that sends the browser back to the redirect address with a code (a
// 302, as Google does), and a token endpoint that checks every grant the way Google does
// (client, secret, code, PKCE verifier, redirect address, refresh token) before it answers.
// The Calendar API serves the calendar list and events page by page (echoing its own page
// tokens, refusing a query whose items are not in Velmo's order) and keeps an event store with
// etags; every API request needs a Bearer token the token endpoint issued. Anything else can
// be scripted on `http` directly.
class FakeGoogleServer {
public:
    static constexpr const char* authorizationPath = "/o/oauth2/v2/auth";
    static constexpr const char* tokenPath = "/token";
    static constexpr const char* apiPath = "/calendar/v3";

    FakeGoogleServer(QString clientID, QString clientSecret);

    FakeHttpServer http;

    QString clientID;
    QString clientSecret;
    // What successful token answers carry.
    std::optional<QString> grantedScope;
    std::optional<double> expiresIn = 3599;
    // A refresh answer carries a new refresh token (Google may rotate it).
    bool rotateRefreshToken = false;
    // A code grant answer leaves out the refresh token.
    bool withholdRefreshToken = false;
    // Every grant hands out (and accepts) this access token in place of a fresh one, as a
    // hostile token endpoint might: a line break in it would end a later request's header.
    std::optional<QString> forcedAccessToken;

    QUrl authorizationURL() const { return http.url(QString::fromLatin1(authorizationPath)); }
    QUrl tokenURL() const { return http.url(QString::fromLatin1(tokenPath)); }
    QUrl apiURL() const { return http.url(QString::fromLatin1(apiPath)); }
    // App information (as in "app-info.json") that points Velmo at this server with its client.
    Json appInformation() const;

    // Plays the consent page: records the request's challenge and redirect, and returns where
    // Google would send the browser (the redirect address with the state and a fresh code,
    // or with "error=access_denied" when the user declines).
    QUrl consent(const QUrl& authorization, bool declined = false);

    // Every refresh token and access token handed out, newest last.
    QStringList issuedRefreshTokens;
    QStringList issuedAccessTokens;
    // A refresh token Google accepts (as if issued earlier).
    void acceptRefreshToken(const QString& token) { m_refreshTokens.insert(token); }
    void revokeRefreshTokens() { m_refreshTokens.clear(); }
    int tokenRequests() const { return http.count(QString::fromLatin1(tokenPath)); }
    // The form of the last token request.
    std::map<QString, QString> lastTokenForm() const;

    // ---- The Calendar API

    // The user's calendar list, entries as Google sends them.
    std::vector<Json> calendarList;
    // Most entries a page holds, when fewer than the request asks for (0: as asked).
    int pageLimit = 0;
    // Every page names a next page, so a list never ends; or every later page names the
    // same next page as the first.
    bool endlessPages = false;
    bool repeatedPageToken = false;
    // The next this many API requests are answered 401, whatever their token.
    int unauthorizedAnswers = 0;
    // API requests are answered with this status (500, 429, 403…) until reset, from the
    // `apiFailureFrom`th API request on (counting every one the server received).
    std::optional<int> apiFailure;
    int apiFailureFrom = 1;
    // Requests whose query was not in Velmo's order or had a wrong fixed value (answered 400).
    QStringList queryFaults;

    // Access tokens Google no longer accepts (a 401 asks for a new one).
    void expireAccessTokens() { m_accessTokens.clear(); }
    // An access token Google accepts.
    void acceptAccessToken(const QString& token) { m_accessTokens.insert(token); }

    // Stores an event in a calendar (the calendar need not be listed); without an "etag" it
    // gets a fresh one. Returns the stored event.
    Json addEvent(const QString& calendarID, Json event);
    // The stored event, if any.
    std::optional<Json> event(const QString& calendarID, const QString& eventID) const;
    const std::vector<Json>& events(const QString& calendarID) { return m_events[calendarID]; }
    // The Calendar API requests received, in order.
    QList<FakeHttpRequest> apiRequests() const;

private:
    struct PendingCode {
        QString clientID;
        QString challenge;
        QString redirect;
    };

    FakeHttpResponse token(const FakeHttpRequest& request);
    FakeHttpResponse grant(bool withRefreshToken);
    FakeHttpResponse api(const FakeHttpRequest& request);
    FakeHttpResponse page(const FakeHttpRequest& request, const std::vector<Json>& items, const QString& kind);
    FakeHttpResponse eventRequest(const FakeHttpRequest& request, const QString& calendarID,
                                  const std::optional<QString>& eventID);
    QString nextEtag();

    std::map<QString, PendingCode> m_codes;
    std::set<QString> m_refreshTokens;
    std::set<QString> m_accessTokens;
    std::map<QString, std::vector<Json>> m_events;
    // Identifiers of deleted events, per calendar: asking for them again is 410, not 404.
    std::map<QString, std::set<QString>> m_deleted;
    std::set<QByteArray> m_issuedPageTokens;
    int m_apiCount = 0;
    int m_serial = 0;
};

} // namespace velmo::test
