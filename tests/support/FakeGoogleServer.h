#pragma once

#include "FakeHttpServer.h"

#include <QString>
#include <QUrl>

#include <map>
#include <optional>
#include <set>

namespace velmo::test {

// Google's OAuth endpoints as a test needs them, on a FakeHttpServer: an authorisation
// endpoint that sends the browser back to the redirect address with a code (a 302, as
// Google does), and a token endpoint that checks every grant the way Google does (client,
// secret, code, PKCE verifier, redirect address, refresh token) before it answers. Anything
// else can be scripted on `http` directly.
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

    QUrl authorizationURL() const { return http.url(QString::fromLatin1(authorizationPath)); }
    QUrl tokenURL() const { return http.url(QString::fromLatin1(tokenPath)); }
    QUrl apiURL() const { return http.url(QString::fromLatin1(apiPath)); }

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

private:
    struct PendingCode {
        QString clientID;
        QString challenge;
        QString redirect;
    };

    FakeHttpResponse token(const FakeHttpRequest& request);
    FakeHttpResponse grant(bool withRefreshToken);

    std::map<QString, PendingCode> m_codes;
    std::set<QString> m_refreshTokens;
    int m_serial = 0;
};

} // namespace velmo::test
