#include "FakeCloudBackend.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QUrlQuery>

namespace velmo::test {

namespace {

FakeHttpResponse errorAnswer(int status, const char* error)
{
    return FakeHttpResponse::json(status, QByteArray("{\"error\":\"") + error + "\"}");
}

QByteArray bearer(const FakeHttpRequest& request)
{
    const QByteArray value = request.header("Authorization");
    return value.startsWith("Bearer ") ? value.mid(7) : QByteArray();
}

} // namespace

FakeCloudBackend::FakeCloudBackend()
{
    http.route("POST", QString::fromLatin1(tokenPath), [this](const FakeHttpRequest& r) { return token(r); });
    http.route("POST", QString::fromLatin1(logoutPath), [this](const FakeHttpRequest& r) { return logout(r); });
    http.route("GET", QString::fromLatin1(workspacesPath), [this](const FakeHttpRequest& r) { return select(r); });
    http.route("POST", QString::fromLatin1(savePath), [this](const FakeHttpRequest& r) { return save(r); });
    http.route("POST", QString::fromLatin1(deviceSignInPath), [this](const FakeHttpRequest& r) { return redeem(r); });
    http.route("POST", QString::fromLatin1(calendarPath), [this](const FakeHttpRequest& r) { return calendar(r); });
    http.route("GET", QString::fromLatin1(setupPath), [this](const FakeHttpRequest&) {
        if (setupAnswer)
            return *setupAnswer;
        Json answer = Json::object();
        answer["registrationAvailable"] = registrationAvailable;
        return FakeHttpResponse::json(200, json::dump(answer));
    });
    http.route("GET", QString::fromLatin1(accountPagePath), [this](const FakeHttpRequest& r) {
        FakeHttpResponse moved = FakeHttpResponse::text(302, "signed in");
        moved.headers.append(
            {"Location",
             signInOnWebsite(http.url(QString::fromLatin1(r.target)), websiteUser.value_or(User{})).toEncoded()});
        return moved;
    });
}

Json FakeCloudBackend::appInformation() const
{
    Json info = Json::object();
    info["VelmoCloudURL"] = url().toString().toStdString();
    info["VelmoCloudPublishableKey"] = publishableKey;
    info["VelmoWebsiteURL"] = url().toString().toStdString();
    return info;
}

Json FakeCloudBackend::signIn(const User& given)
{
    User user = given;
    if (user.id.isNull())
        user.id = QUuid::createUuid();
    ++m_serial;
    const QString access =
        QStringLiteral("fake-access-%1-%2").arg(m_serial).arg(QUuid::createUuid().toString(QUuid::Id128));
    const QString refresh =
        QStringLiteral("fake-refresh-%1-%2").arg(m_serial).arg(QUuid::createUuid().toString(QUuid::Id128));
    m_accessTokens[access] = user;
    m_refreshTokens[refresh] = user;
    Json session = Json::object();
    session["access_token"] = access.toStdString();
    session["refresh_token"] = refresh.toStdString();
    if (expiresIn)
        session["expires_in"] = *expiresIn;
    if (expiresAt)
        session["expires_at"] = *expiresAt;
    Json userJson = Json::object();
    userJson["id"] = user.id.toString(QUuid::WithoutBraces).toStdString();
    if (user.email)
        userJson["email"] = user.email->toStdString();
    session["user"] = userJson;
    return session;
}

std::optional<FakeCloudBackend::User> FakeCloudBackend::userFor(const QString& accessToken) const
{
    const auto found = m_accessTokens.find(accessToken);
    return found == m_accessTokens.end() ? std::nullopt : std::optional<User>(found->second);
}

FakeCloudBackend::Row FakeCloudBackend::putRow(const QUuid& userID, Json payload)
{
    Row& row = rows[userID];
    row.revision += 1;
    row.payload = std::move(payload);
    row.updatedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    return row;
}

std::optional<FakeCloudBackend::User> FakeCloudBackend::authorised(const FakeHttpRequest& request) const
{
    if (request.header("apikey") != publishableKey)
        return std::nullopt;
    return userFor(QString::fromUtf8(bearer(request)));
}

std::optional<FakeHttpResponse> FakeCloudBackend::faultAnswer()
{
    if (!fault)
        return std::nullopt;
    switch (*fault) {
    case Fault::redirect: {
        FakeHttpResponse moved = FakeHttpResponse::text(302, "moved");
        moved.headers.append({"Location", http.url(QStringLiteral("/moved")).toEncoded()});
        return moved;
    }
    case Fault::serverError: return errorAnswer(500, "server_error");
    case Fault::hang: {
        FakeHttpResponse held = FakeHttpResponse::json(200, "[]");
        held.hold = true;
        return held;
    }
    default: return std::nullopt;
    }
}

FakeHttpResponse FakeCloudBackend::token(const FakeHttpRequest& request)
{
    if (request.header("apikey") != publishableKey)
        return errorAnswer(401, "invalid_api_key");
    if (request.query().queryItemValue(QStringLiteral("grant_type")) != QLatin1String("refresh_token"))
        return errorAnswer(400, "unsupported_grant_type");
    QString refresh;
    try {
        refresh = QString::fromStdString(json::parse(request.body).at("refresh_token").get<std::string>());
    } catch (const std::exception&) {
        return errorAnswer(400, "invalid_request");
    }
    const auto found = m_refreshTokens.find(refresh);
    if (found == m_refreshTokens.end())
        return errorAnswer(400, "invalid_grant");
    // Refresh tokens rotate: the one used is spent.
    const User user = found->second;
    m_refreshTokens.erase(found);
    return FakeHttpResponse::json(200, json::dump(signIn(user)));
}

FakeHttpResponse FakeCloudBackend::logout(const FakeHttpRequest& request)
{
    if (request.header("apikey") != publishableKey)
        return errorAnswer(401, "invalid_api_key");
    const auto found = m_accessTokens.find(QString::fromUtf8(bearer(request)));
    if (found == m_accessTokens.end())
        return errorAnswer(401, "invalid_token");
    if (duringLogout)
        duringLogout();
    m_accessTokens.erase(found);
    return FakeHttpResponse::text(204, QByteArray());
}

Json FakeCloudBackend::rowJson(const Row& row) const
{
    Json out = Json::object();
    out["revision"] = row.revision;
    out["payload"] = row.payload;
    out["updated_at"] = row.updatedAt.toStdString();
    if (fault == Fault::badPayload)
        out["payload"]["version"] = 2;
    return out;
}

FakeHttpResponse FakeCloudBackend::select(const FakeHttpRequest& request)
{
    const std::optional<User> user = authorised(request);
    if (!user)
        return errorAnswer(401, "invalid_token");
    if (duringSelect)
        duringSelect();
    if (std::optional<FakeHttpResponse> faulty = faultAnswer())
        return *faulty;
    Json answer = Json::array();
    const auto found = rows.find(user->id);
    if (found != rows.end() && fault != Fault::deletedRow) {
        answer.push_back(rowJson(found->second));
        if (fault == Fault::twoRows) {
            Row other = found->second;
            other.revision += 100;
            // Only the first row is looked at: the second would fail validation.
            other.payload["version"] = 2;
            answer.push_back(rowJson(other));
        }
    }
    QByteArray body = json::dump(answer);
    if (answerSize && *answerSize > body.size())
        body += QByteArray(*answerSize - body.size(), ' ');
    return FakeHttpResponse::json(200, body);
}

FakeHttpResponse FakeCloudBackend::save(const FakeHttpRequest& request)
{
    const std::optional<User> user = authorised(request);
    if (!user)
        return errorAnswer(401, "invalid_token");
    if (std::optional<FakeHttpResponse> faulty = faultAnswer())
        return *faulty;
    qint64 expected = 0;
    Json payload;
    try {
        const Json body = json::parse(request.body);
        expected = body.at("expected_revision").get<qint64>();
        payload = body.at("new_payload");
    } catch (const std::exception&) {
        return errorAnswer(400, "invalid_arguments");
    }
    // A deleted row is no row: only a save expecting none (0) creates it anew.
    if (fault == Fault::deletedRow)
        rows.erase(user->id);
    const auto found = rows.find(user->id);
    const qint64 current = found == rows.end() ? 0 : found->second.revision;
    // Compare and set: only a save that names the current revision is stored.
    if (expected != current)
        return FakeHttpResponse::json(200, "[]");
    Json answer = Json::array();
    answer.push_back(rowJson(putRow(user->id, std::move(payload))));
    return FakeHttpResponse::json(200, json::dump(answer));
}

std::vector<qint64> FakeCloudBackend::expectedRevisions() const
{
    std::vector<qint64> revisions;
    for (const FakeHttpRequest& request : http.requests()) {
        if (request.path() != QLatin1String(savePath))
            continue;
        const Json body = json::parse(request.body);
        revisions.push_back(body.at("expected_revision").get<qint64>());
    }
    return revisions;
}

FakeHttpResponse FakeCloudBackend::calendar(const FakeHttpRequest& request)
{
    if (!authorised(request))
        return errorAnswer(401, "invalid_token");
    return calendarAnswer.value_or(FakeHttpResponse::json(200, "{}"));
}

std::vector<Json> FakeCloudBackend::calendarBodies() const
{
    std::vector<Json> bodies;
    for (const FakeHttpRequest& request : http.requests()) {
        if (request.path() == QLatin1String(calendarPath))
            bodies.push_back(json::parse(request.body));
    }
    return bodies;
}

QUrl FakeCloudBackend::signInOnWebsite(const QUrl& accountPage, const User& user)
{
    const QUrlQuery query(accountPage);
    const QString code = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_codes[code] = PendingSignIn{query.queryItemValue(QStringLiteral("device")), user};
    QUrl back(QStringLiteral("http://127.0.0.1:%1/").arg(query.queryItemValue(QStringLiteral("port"))));
    QUrlQuery answer;
    answer.addQueryItem(QStringLiteral("code"), code);
    answer.addQueryItem(QStringLiteral("state"), query.queryItemValue(QStringLiteral("state")));
    back.setQuery(answer);
    return back;
}

FakeHttpResponse FakeCloudBackend::redeem(const FakeHttpRequest& request)
{
    if (request.header("apikey") != publishableKey)
        return errorAnswer(401, "invalid_api_key");
    QString action;
    QString code;
    QByteArray verifier;
    try {
        const Json body = json::parse(request.body);
        action = QString::fromStdString(body.at("action").get<std::string>());
        code = QString::fromStdString(body.at("id").get<std::string>());
        verifier = QByteArray::fromStdString(body.at("verifier").get<std::string>());
    } catch (const std::exception&) {
        return errorAnswer(400, "invalid_request");
    }
    const auto found = m_codes.find(code);
    if (action != QLatin1String("redeem") || found == m_codes.end())
        return errorAnswer(400, "invalid_code");
    // The website saw only the challenge: base64url(SHA-256(verifier)) without padding.
    const QByteArray challenge = QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const PendingSignIn pending = found->second;
    m_codes.erase(found);
    if (QString::fromLatin1(challenge) != pending.challenge)
        return errorAnswer(400, "invalid_verifier");
    return FakeHttpResponse::json(200, json::dump(signIn(pending.user)));
}

} // namespace velmo::test
