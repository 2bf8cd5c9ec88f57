/*
 * Answers OAuth and Calendar API requests from state held in memory, so a test can run a sign-in
 * and calendar edits end to end. Consent stores a one-time code with its challenge and redirect,
 * the token handler trades that code or a refresh token for an access token, and the API handler
 * lets a request through only with an access token from that set. Calendar requests then go to a
 * shared pager or to the event store. One serial counter feeds codes, tokens, etags and generated
 * event ids, so their numbers depend on the order of calls.
 */
#include "FakeGoogleServer.h"

#include "common/Sha256.h"
#include "oauth/GoogleCalendarDefaults.h"

#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUrlQuery>

#include <algorithm>

namespace velmo::test {

namespace {

// The PKCE "S256" transform: the SHA-256 digest in URL-safe Base64 without padding, 43 characters
// for the 32 bytes. The challenge from the consent request is compared as text, so padding or the
// ordinary alphabet would make a correct verifier fail.
QString s256(const QString& verifier)
{
    return QString::fromLatin1(
        sha256(verifier.toUtf8()).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The token endpoint's error shape, where "error" is a plain string; the Calendar API nests an
// object there instead, see apiError(). The text goes in unescaped, so it must hold no quote or
// backslash.
FakeHttpResponse refused(const char* error)
{
    return FakeHttpResponse::json(400, QByteArray("{\"error\":\"") + error + "\"}");
}

// The status is given twice, as the HTTP status and as "code" in the body, so a client may read
// either. The reason is inserted unescaped and must be valid inside a JSON string.
FakeHttpResponse apiError(int status, const char* reason)
{
    return FakeHttpResponse::json(status, QByteArray("{\"error\":{\"code\":") + QByteArray::number(status)
                                              + ",\"message\":\"" + reason + "\"}}");
}

FakeHttpResponse jsonAnswer(const Json& value)
{
    return FakeHttpResponse::json(200, json::dump(value));
}

// The instant a stored start or end stands for; a day counts from its midnight in UTC.
std::optional<Date> instant(const Json& event, const char* key)
{
    const auto found = event.find(key);
    if (found == event.end() || !found->is_object())
        return std::nullopt;
    // A "date" that is null or not a string falls through to "dateTime", while a string that is no
    // valid date ends the search with no result.
    if (const auto day = found->find("date"); day != found->end() && day->is_string()) {
        const QDate date = QDate::fromString(QString::fromStdString(day->get<std::string>()), Qt::ISODate);
        if (!date.isValid())
            return std::nullopt;
        return Date(double(date.startOfDay(QTimeZone::utc()).toSecsSinceEpoch()));
    }
    if (const auto time = found->find("dateTime"); time != found->end() && time->is_string())
        return Date::parseIso8601(QString::fromStdString(time->get<std::string>()));
    return std::nullopt;
}

// Google stores only the parts of a date object that apply: the nulls a client sends go.
Json withoutNulls(Json value)
{
    if (!value.is_object())
        return value;
    // Erasing invalidates the iterator, so the loop goes on from the one erase() returns. For
    // example, {"date": null, "dateTime": "…"} keeps only "dateTime".
    for (auto it = value.begin(); it != value.end();)
        it = it->is_null() ? value.erase(it) : std::next(it);
    return value;
}

// Keeps order and repeats, so that comparing the result with an expected list catches a missing,
// extra, doubled or misplaced item at once.
QStringList queryNames(const QUrlQuery& query)
{
    QStringList names;
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded))
        names.append(name);
    return names;
}

} // namespace

FakeGoogleServer::FakeGoogleServer(QString id, QString secret)
    : clientID(std::move(id))
    , clientSecret(std::move(secret))
{
    // This route plays a user who agrees at once. A test that wants a refusal calls consent()
    // itself with declined set. The handlers capture this object, so settings a test changes later
    // apply from the next request on.
    http.route("GET", QString::fromLatin1(authorizationPath), [this](const FakeHttpRequest& request) {
        const QUrl target = http.url(QString::fromLatin1(request.target));
        FakeHttpResponse response;
        response.status = 302;
        response.headers = {{"Location", consent(target).toEncoded()}};
        return response;
    });
    http.route("POST", QString::fromLatin1(tokenPath),
               [this](const FakeHttpRequest& request) { return token(request); });
    http.routeUnder(QString::fromLatin1(apiPath) + QLatin1Char('/'),
                    [this](const FakeHttpRequest& request) { return api(request); });
}

Json FakeGoogleServer::appInformation() const
{
    return {
        {std::string(GoogleCalendarDefaults::clientIDKey), clientID.toStdString()},
        {std::string(GoogleCalendarDefaults::clientSecretKey), clientSecret.toStdString()},
        {std::string(GoogleCalendarDefaults::authorizationURLKey), authorizationURL().toString().toStdString()},
        {std::string(GoogleCalendarDefaults::tokenURLKey), tokenURL().toString().toStdString()},
        {std::string(GoogleCalendarDefaults::apiURLKey), apiURL().toString().toStdString()},
    };
}

// Nothing in the request is checked here. The client, challenge and redirect are kept with the
// code, and token() compares them when the code is redeemed, so a wrong value shows up there as
// "invalid_grant".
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
    // The state goes back on refusal as well as on success, so the client can match either answer
    // to its own request.
    answer.addQueryItem(QStringLiteral("state"), query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
    QUrl back(redirect);
    back.setQuery(answer);
    return back;
}

// Searches from the newest request back, since other requests may have come after the last token
// request. The map is empty when there was none.
std::map<QString, QString> FakeGoogleServer::lastTokenForm() const
{
    for (auto it = http.requests().rbegin(); it != http.requests().rend(); ++it) {
        if (it->path() == QLatin1String(tokenPath))
            return it->form();
    }
    return {};
}

// Checks run in a fixed order: form encoding, client, then the grant itself. A wrong client
// therefore gets 401 before its code or refresh token is looked at, and the code stays usable.
FakeHttpResponse FakeGoogleServer::token(const FakeHttpRequest& request)
{
    // An exact comparison: a content type with an added charset parameter is refused too.
    if (request.header("Content-Type") != "application/x-www-form-urlencoded")
        return refused("invalid_request");
    const std::map<QString, QString> form = request.form();
    // An absent field gives an empty optional, which compares unequal to any string, even an empty
    // one. The checks below thus refuse a missing field without a separate test.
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
        // The entry is copied first because erasing destroys it. Erasing comes before the checks,
        // so an attempt with a wrong verifier or redirect also uses up the code, and a second try
        // needs a new consent.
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
        // With rotation the old token stops working as its successor is issued, so using it twice
        // gives "invalid_grant". Without rotation the token stays valid and the answer carries no
        // refresh token, so the client has to keep the one it has.
        if (rotateRefreshToken)
            m_refreshTokens.erase(*refreshToken);
        return grant(rotateRefreshToken);
    }
    return refused("unsupported_grant_type");
}

FakeHttpResponse FakeGoogleServer::grant(bool withRefreshToken)
{
    QJsonObject body;
    // The argument of value_or() is evaluated even when a forced token is set, so the serial
    // number advances either way. In a fresh server a first sign-in numbers its code 1, access
    // token 2 and refresh token 3.
    const QString access = forcedAccessToken.value_or(QStringLiteral("ya29.access-%1").arg(++m_serial));
    issuedAccessTokens.append(access);
    // Registering the token is what makes api() accept it. The issued list is only a record:
    // expiring tokens empties this set and leaves the list as it was.
    m_accessTokens.insert(access);
    body[QStringLiteral("access_token")] = access;
    body[QStringLiteral("token_type")] = QStringLiteral("Bearer");
    // An empty optional leaves the field out of the answer altogether, so a test can see how a
    // client copes without a lifetime or scope.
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

// ---- The Calendar API

QList<FakeHttpRequest> FakeGoogleServer::apiRequests() const
{
    QList<FakeHttpRequest> out;
    for (const FakeHttpRequest& request : http.requests()) {
        if (request.path().startsWith(QString::fromLatin1(apiPath) + QLatin1Char('/')))
            out.append(request);
    }
    return out;
}

QString FakeGoogleServer::nextEtag()
{
    // The quotes are part of the etag. If-Match is compared with the stored text as it stands, so
    // a client must send them back as well.
    return QStringLiteral("\"etag-%1\"").arg(++m_serial);
}

Json FakeGoogleServer::addEvent(const QString& calendarID, Json event)
{
    // An etag the test supplies is kept, which lets it set up a known version. Identifiers are not
    // checked for duplicates here; event() returns the first match.
    if (!event.contains("etag"))
        event["etag"] = nextEtag().toStdString();
    m_events[calendarID].push_back(event);
    return event;
}

std::optional<Json> FakeGoogleServer::event(const QString& calendarID, const QString& eventID) const
{
    const auto calendar = m_events.find(calendarID);
    if (calendar == m_events.end())
        return std::nullopt;
    for (const Json& stored : calendar->second) {
        // An event stored without an "id" reads as having an empty one, so a lookup passes over it
        // instead of throwing.
        if (stored.value("id", std::string()) == eventID.toStdString())
            return stored;
    }
    return std::nullopt;
}

// The order of the checks decides which scripted answer wins: counted 401 answers first, then the
// token check, then the scripted failure, then routing. A request with an expired token gets 401
// even while a failure is scripted.
FakeHttpResponse FakeGoogleServer::api(const FakeHttpRequest& request)
{
    // Counted before any check, so requests answered 401 move the count towards apiFailureFrom
    // too. With apiFailureFrom at 3, the first two requests are answered as usual and the third is
    // the first that can fail.
    ++m_apiCount;
    if (unauthorizedAnswers > 0) {
        --unauthorizedAnswers;
        return apiError(401, "Invalid Credentials");
    }
    const QByteArray authorization = request.header("Authorization");
    if (!authorization.startsWith("Bearer ") || !m_accessTokens.count(QString::fromLatin1(authorization.mid(7))))
        return apiError(401, "Invalid Credentials");
    if (apiFailure && m_apiCount >= apiFailureFrom)
        return apiError(*apiFailure, "Scripted failure");

    // The segments after the API root, each decoded on its own: an encoded "/" stays inside
    // its segment.
    QList<QByteArray> raw = request.encodedPath().mid(qsizetype(qstrlen(apiPath)) + 1).split('/');
    QStringList segments;
    for (const QByteArray& segment : raw)
        segments.append(QString::fromUtf8(QByteArray::fromPercentEncoding(segment)));

    if (segments == QStringList{QStringLiteral("users"), QStringLiteral("me"), QStringLiteral("calendarList")}
        && request.method == "GET")
        return page(request, calendarList, QStringLiteral("calendars"));
    if (segments.size() == 3 && segments[0] == u"calendars" && segments[2] == u"events")
        return eventRequest(request, segments[1], std::nullopt);
    if (segments.size() == 4 && segments[0] == u"calendars" && segments[2] == u"events")
        return eventRequest(request, segments[1], segments[3]);
    return apiError(404, "Not Found");
}

// Serves one slice of a list after checking the query strictly. Only the first fault found is
// recorded in queryFaults, and the client gets a bare 400, so a test reads the reason there.
FakeHttpResponse FakeGoogleServer::page(const FakeHttpRequest& request, const std::vector<Json>& items,
                                        const QString& kind)
{
    const QUrlQuery query(QString::fromLatin1(request.encodedQuery()));
    const QStringList names = queryNames(query);
    const bool later = query.hasQueryItem(QStringLiteral("pageToken"));
    QStringList expected =
        kind == u"calendars"
            ? QStringList{QStringLiteral("maxResults")}
            : QStringList{QStringLiteral("timeMin"), QStringLiteral("timeMax"),    QStringLiteral("singleEvents"),
                          QStringLiteral("orderBy"), QStringLiteral("maxResults"), QStringLiteral("showDeleted"),
                          QStringLiteral("timeZone")};
    // The page token must come last, after the same items as in the first request.
    if (later)
        expected.append(QStringLiteral("pageToken"));
    const auto value = [&](const char* name) {
        return query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
    };
    // Accepts "2024-03-01T00:00:00Z" but neither fractional seconds nor a numeric offset such as
    // "+01:00".
    static const QRegularExpression wholeSecondUtc(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"));
    QString fault;
    if (names != expected)
        fault = QStringLiteral("query items %1").arg(names.join(QLatin1Char(',')));
    else if (kind == u"events"
             && (value("singleEvents") != u"true" || value("orderBy") != u"startTime"
                 || value("showDeleted") != u"false" || value("timeZone").isEmpty()
                 || !wholeSecondUtc.match(value("timeMin")).hasMatch()
                 || !wholeSecondUtc.match(value("timeMax")).hasMatch()))
        fault = QStringLiteral("query values %1").arg(QString::fromLatin1(request.encodedQuery()));
    bool sizeRead = false;
    const int asked = value("maxResults").toInt(&sizeRead);
    if (fault.isEmpty() && (!sizeRead || asked < 1 || asked > 2500))
        fault = QStringLiteral("maxResults %1").arg(value("maxResults"));
    qsizetype offset = 0;
    if (fault.isEmpty() && later) {
        const QByteArray token = value("pageToken").toUtf8();
        // Only tokens this server issued pass, so the slicing below can rely on their form:
        // "tok+events/250==" gives "250==" after the last slash and 250 once the two final
        // characters are cut.
        if (!m_issuedPageTokens.count(token))
            fault = QStringLiteral("unknown page token %1").arg(QString::fromUtf8(token));
        else
            offset = token.mid(token.lastIndexOf('/') + 1).chopped(2).toLongLong();
    }
    if (!fault.isEmpty()) {
        queryFaults.append(fault);
        return apiError(400, "Bad Request");
    }

    // The limit can only shrink a page. With five items and a limit of 2, the offsets are 0, 2 and
    // 4; the last page holds one item and names no next page, as 6 is past the end.
    const qsizetype size = pageLimit > 0 ? std::min(asked, pageLimit) : asked;
    Json body = {{"kind", kind == u"calendars" ? "calendar#calendarList" : "calendar#events"}, {"etag", "\"list\""}};
    Json array = Json::array();
    for (qsizetype i = offset; i < qsizetype(items.size()) && i < offset + size; ++i)
        array.push_back(items[size_t(i)]);
    body["items"] = std::move(array);
    const qsizetype next = offset + size;
    // With endlessPages the offset runs past the list, and the pages turn empty but still name a
    // next one. The repeated token decodes to offset 0, so following it serves the first page
    // again.
    if (endlessPages || repeatedPageToken || next < qsizetype(items.size())) {
        // Characters a query must escape, so that only an exact echo finds the page again.
        const QByteArray token = repeatedPageToken ? QByteArray("tok+repeat/0==")
                                                   : "tok+" + kind.toUtf8() + "/" + QByteArray::number(next) + "==";
        // Tokens are not used up, so a client may fetch the same page again.
        m_issuedPageTokens.insert(token);
        body["nextPageToken"] = token.toStdString();
    }
    return jsonAnswer(body);
}

FakeHttpResponse FakeGoogleServer::eventRequest(const FakeHttpRequest& request, const QString& calendarID,
                                                const std::optional<QString>& eventID)
{
    // Looking up an unknown calendar creates it empty, so listing its events gives an empty page
    // and not a 404.
    std::vector<Json>& stored = m_events[calendarID];
    const QByteArray query = request.encodedQuery();
    const auto writeQueryFault = [&]() -> std::optional<FakeHttpResponse> {
        // Compared as raw text: a write must carry exactly this one item and nothing else.
        if (query == "sendUpdates=all")
            return std::nullopt;
        queryFaults.append(QStringLiteral("write query %1").arg(QString::fromLatin1(query)));
        return apiError(400, "Bad Request");
    };

    if (!eventID) {
        if (request.method == "GET") {
            const QUrlQuery items(QString::fromLatin1(query));
            const auto from = Date::parseIso8601(items.queryItemValue(QStringLiteral("timeMin"), QUrl::FullyDecoded));
            const auto to = Date::parseIso8601(items.queryItemValue(QStringLiteral("timeMax"), QUrl::FullyDecoded));
            // Served as kept, cancelled ones too (Google lists cancelled occurrences of a
            // series); those whose dates cannot be read are not filtered.
            std::vector<Json> overlapping;
            for (const Json& event : stored) {
                const auto start = instant(event, "start"), end = instant(event, "end");
                // The window is open at both ends. For 10:00 to 11:00, an event from 9:00 to 10:00
                // is left out because it ends just as the window starts, while one from 9:30 to
                // 10:01 is kept.
                if (start && end && from && to && !(*start<*to&& * end> * from))
                    continue;
                overlapping.push_back(event);
            }
            // Events with equal starts keep their stored order, so successive pages agree. The
            // list is rebuilt for each request and page offsets count into it, so an event added
            // between two pages can shift what the next one holds.
            std::stable_sort(overlapping.begin(), overlapping.end(), [](const Json& a, const Json& b) {
                return instant(a, "start").value_or(Date()) < instant(b, "start").value_or(Date());
            });
            return page(request, overlapping, QStringLiteral("events"));
        }
        if (request.method != "POST")
            return apiError(405, "Method Not Allowed");
        if (auto fault = writeQueryFault())
            return *fault;
        Json body;
        try {
            body = json::parse(request.body);
        } catch (const JsonError&) {
            return apiError(400, "Parse Error");
        }
        if (!body.is_object() || request.header("Content-Type") != "application/json")
            return apiError(400, "Bad Request");
        if (!body.contains("id") || body["id"].is_null())
            body["id"] = QStringLiteral("generated%1").arg(++m_serial).toStdString();
        const QString id = QString::fromStdString(body["id"].get<std::string>());
        if (event(calendarID, id))
            return apiError(409, "The requested identifier already exists.");
        // Defaults go in first, so a "kind" or "status" in the body replaces them.
        Json created = {{"kind", "calendar#event"}, {"status", "confirmed"}};
        for (auto& [key, value] : body.items())
            created[key] = key == "start" || key == "end" ? withoutNulls(value) : value;
        created["htmlLink"] = "https://www.google.com/calendar/event?eid=" + created["id"].get<std::string>();
        // A client's etag is dropped so that addEvent() assigns a fresh one.
        created.erase("etag");
        return jsonAnswer(addEvent(calendarID, created));
    }

    const auto found = std::find_if(stored.begin(), stored.end(), [&](const Json& event) {
        return event.value("id", std::string()) == eventID->toStdString();
    });
    // Only identifiers removed through a DELETE request are remembered and give 410; others give
    // 404.
    if (found == stored.end())
        return m_deleted[calendarID].count(*eventID) ? apiError(410, "Resource has been deleted")
                                                     : apiError(404, "Not Found");
    const QByteArray ifMatch = request.header("If-Match");
    // Without an If-Match header a write is unconditional. The result matters only to writes, as a
    // read returns before it is looked at.
    const bool stale =
        request.hasHeader("If-Match") && ifMatch != QByteArray::fromStdString((*found)["etag"].get<std::string>());
    if (request.method == "GET") {
        if (!query.isEmpty())
            queryFaults.append(QStringLiteral("read query %1").arg(QString::fromLatin1(query)));
        return jsonAnswer(*found);
    }
    if (auto fault = writeQueryFault())
        return *fault;
    // Refused before anything changes, so a stale delete or patch leaves the event and its etag as
    // they were.
    if (stale)
        return apiError(412, "Precondition Failed");
    if (request.method == "DELETE") {
        stored.erase(found);
        m_deleted[calendarID].insert(*eventID);
        return {204, {}, {}};
    }
    if (request.method != "PATCH")
        return apiError(405, "Method Not Allowed");
    Json body;
    try {
        body = json::parse(request.body);
    } catch (const JsonError&) {
        return apiError(400, "Parse Error");
    }
    // An "id" is refused even when it equals the current one, so a patch cannot rename an event.
    if (!body.is_object() || body.contains("id"))
        return apiError(400, "Bad Request");
    // A null removes the field; any other value replaces it whole, with no merging of nested
    // objects. Patching an all-day start with {"date": null, "dateTime": "…"} therefore leaves
    // only "dateTime", and the event becomes a timed one.
    for (auto& [key, value] : body.items()) {
        if (value.is_null())
            found->erase(key);
        else
            (*found)[key] = key == "start" || key == "end" ? withoutNulls(value) : value;
    }
    (*found)["etag"] = nextEtag().toStdString();
    return jsonAnswer(*found);
}

} // namespace velmo::test
