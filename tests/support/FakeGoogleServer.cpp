#include "FakeGoogleServer.h"

#include "common/Sha256.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace velmo::test {

namespace {

QString s256(const QString& verifier)
{
    return QString::fromLatin1(
        sha256(verifier.toUtf8()).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

FakeHttpResponse refused(const char* error)
{
    return FakeHttpResponse::json(400, QByteArray("{\"error\":\"") + error + "\"}");
}

} // namespace

FakeGoogleServer::FakeGoogleServer(QString id, QString secret)
    : clientID(std::move(id)), clientSecret(std::move(secret))
{
    http.route("GET", QString::fromLatin1(authorizationPath), [this](const FakeHttpRequest& request) {
        const QUrl target = http.url(QString::fromLatin1(request.target));
        FakeHttpResponse response;
        response.status = 302;
        response.headers = {{"Location", consent(target).toEncoded()}};
        return response;
    });
    http.route("POST", QString::fromLatin1(tokenPath),
               [this](const FakeHttpRequest& request) { return token(request); });
}

QUrl FakeGoogleServer::consent(const QUrl& authorization, bool declined)
{
    const QUrlQuery query(authorization);
    const QString redirect = query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
    QUrlQuery answer;
    if (declined) {
        answer.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
    } else {
        const QString code = QStringLiteral("4/code-%1").arg(++m_serial);
        m_codes[code] = {query.queryItemValue(QStringLiteral("client_id"), QUrl::FullyDecoded),
                         query.queryItemValue(QStringLiteral("code_challenge"), QUrl::FullyDecoded), redirect};
        answer.addQueryItem(QStringLiteral("code"), code);
    }
    answer.addQueryItem(QStringLiteral("state"), query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
    QUrl back(redirect);
    back.setQuery(answer);
    return back;
}

std::map<QString, QString> FakeGoogleServer::lastTokenForm() const
{
    for (auto it = http.requests().rbegin(); it != http.requests().rend(); ++it) {
        if (it->path() == QLatin1String(tokenPath))
            return it->form();
    }
    return {};
}

FakeHttpResponse FakeGoogleServer::token(const FakeHttpRequest& request)
{
    if (request.header("Content-Type") != "application/x-www-form-urlencoded")
        return refused("invalid_request");
    const std::map<QString, QString> form = request.form();
    auto field = [&](const char* name) -> std::optional<QString> {
        const auto found = form.find(QString::fromLatin1(name));
        return found == form.end() ? std::nullopt : std::optional<QString>(found->second);
    };
    if (field("client_id") != clientID)
        return FakeHttpResponse::json(401, "{\"error\":\"invalid_client\"}");
    // A client without a secret must send none; one with a secret must send it exactly.
    if (clientSecret.isEmpty() ? field("client_secret").has_value() : field("client_secret") != clientSecret)
        return FakeHttpResponse::json(401, "{\"error\":\"invalid_client\"}");

    const std::optional<QString> grantType = field("grant_type");
    if (grantType == QLatin1String("authorization_code")) {
        const std::optional<QString> code = field("code");
        const auto pending = code ? m_codes.find(*code) : m_codes.end();
        if (pending == m_codes.end())
            return refused("invalid_grant");
        const PendingCode issued = pending->second;
        m_codes.erase(pending); // a code is good once
        if (issued.clientID != clientID || !field("code_verifier") || s256(*field("code_verifier")) != issued.challenge
            || field("redirect_uri") != issued.redirect)
            return refused("invalid_grant");
        return grant(!withholdRefreshToken);
    }
    if (grantType == QLatin1String("refresh_token")) {
        const std::optional<QString> refreshToken = field("refresh_token");
        if (!refreshToken || !m_refreshTokens.count(*refreshToken))
            return refused("invalid_grant");
        if (rotateRefreshToken)
            m_refreshTokens.erase(*refreshToken);
        return grant(rotateRefreshToken);
    }
    return refused("unsupported_grant_type");
}

FakeHttpResponse FakeGoogleServer::grant(bool withRefreshToken)
{
    QJsonObject body;
    const QString access = QStringLiteral("ya29.access-%1").arg(++m_serial);
    issuedAccessTokens.append(access);
    body[QStringLiteral("access_token")] = access;
    body[QStringLiteral("token_type")] = QStringLiteral("Bearer");
    if (expiresIn)
        body[QStringLiteral("expires_in")] = *expiresIn;
    if (grantedScope)
        body[QStringLiteral("scope")] = *grantedScope;
    if (withRefreshToken) {
        const QString refresh = QStringLiteral("1//refresh-%1").arg(++m_serial);
        issuedRefreshTokens.append(refresh);
        m_refreshTokens.insert(refresh);
        body[QStringLiteral("refresh_token")] = refresh;
    }
    return FakeHttpResponse::json(200, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

} // namespace velmo::test
