/*
 * Plays a cloud service over HTTP for tests, with its state held in memory. The constructor binds
 * paths to handlers. signIn() issues token pairs that authorised() later looks up, token() trades
 * a refresh token for a new pair, and redeem() turns a website code into one. Workspaces are one
 * revisioned row per user, read by select() and changed by save(). A recording goes through
 * prepare, a PUT to upload() and then complete, after which play, playback() and watch() can serve
 * its bytes. Optional faults and hooks set by the test change the answers on the way.
 */
#include "FakeCloudBackend.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QUrlQuery>

#include <algorithm>
#include <stdexcept>

namespace velmo::test {

namespace {

// The text goes into the JSON as it is, without escaping, so it must hold no quotes or
// backslashes.
FakeHttpResponse errorAnswer(int status, const char* error)
{
    return FakeHttpResponse::json(status, QByteArray("{\"error\":\"") + error + "\"}");
}

// Gives the token after "Bearer " (7 characters, matched with its case). Any other value gives an
// empty token, which userFor() cannot find because issued tokens start with "fake-access-".
QByteArray bearer(const FakeHttpRequest& request)
{
    const QByteArray value = request.header("Authorization");
    return value.startsWith("Bearer ") ? value.mid(7) : QByteArray();
}

} // namespace

// The handlers capture `this`, so they work only while this object lives at the same address.
// Those bound with routeUnder() cut the prefix off the path themselves to get at the id or token
// behind it.
FakeCloudBackend::FakeCloudBackend()
{
    http.route("POST", QString::fromLatin1(tokenPath), [this](const FakeHttpRequest& r) { return token(r); });
    http.route("POST", QString::fromLatin1(logoutPath), [this](const FakeHttpRequest& r) { return logout(r); });
    http.route("GET", QString::fromLatin1(workspacesPath), [this](const FakeHttpRequest& r) { return select(r); });
    http.route("POST", QString::fromLatin1(savePath), [this](const FakeHttpRequest& r) { return save(r); });
    http.route("POST", QString::fromLatin1(deviceSignInPath), [this](const FakeHttpRequest& r) { return redeem(r); });
    http.route("POST", QString::fromLatin1(calendarPath), [this](const FakeHttpRequest& r) { return calendar(r); });
    // Needs no key and no sign-in. A setupAnswer replaces the whole response, status included, and
    // registrationAvailable then has no effect.
    http.route("GET", QString::fromLatin1(setupPath), [this](const FakeHttpRequest&) {
        if (setupAnswer)
            return *setupAnswer;
        Json answer = Json::object();
        answer["registrationAvailable"] = registrationAvailable;
        return FakeHttpResponse::json(200, json::dump(answer));
    });
    http.route("POST", QString::fromLatin1(recordingsPath), [this](const FakeHttpRequest& r) { return recordings(r); });
    http.routeUnder(QString::fromLatin1(uploadPrefix), [this](const FakeHttpRequest& r) { return upload(r); });
    http.routeUnder(QString::fromLatin1(playbackPrefix), [this](const FakeHttpRequest& r) { return playback(r); });
    http.routeUnder(QString::fromLatin1(watchPrefix), [this](const FakeHttpRequest& r) { return watch(r); });
    // Stands in for a visitor who signs in at once: the page redirects straight to the app's
    // loopback address with a code. Without a websiteUser the code belongs to a User with a null
    // id, which signIn() replaces by a fresh one when the code is redeemed.
    http.route("GET", QString::fromLatin1(accountPagePath), [this](const FakeHttpRequest& r) {
        FakeHttpResponse moved = FakeHttpResponse::text(302, "signed in");
        moved.headers.append(
            {"Location",
             signInOnWebsite(http.url(QString::fromLatin1(r.target)), websiteUser.value_or(User{})).toEncoded()});
        return moved;
    });
}

// The cloud and the website get the same address, since this one server answers for both.
Json FakeCloudBackend::appInformation() const
{
    Json info = Json::object();
    info["VelmoCloudURL"] = url().toString().toStdString();
    info["VelmoCloudPublishableKey"] = publishableKey;
    info["VelmoWebsiteURL"] = url().toString().toStdString();
    return info;
}

// Issues a new access and refresh token for the user and returns the session as JSON. Earlier
// tokens of the same user stay valid. A null id is replaced by a random one, and the expiry fields
// and the email are left out when unset, so a test can leave a client without them.
Json FakeCloudBackend::signIn(const User& given)
{
    User user = given;
    if (user.id.isNull())
        user.id = QUuid::createUuid();
    // The counter is shared with recordings(), so the numbers in the tokens rise but may skip. The
    // random part keeps tokens apart between backends too.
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

// Stores without comparing revisions: save() does that before it calls this, while a test can call
// it directly to act as another device. A user without a row gets a default one first, and its
// revision is then raised by one. The returned row is a copy.
FakeCloudBackend::Row FakeCloudBackend::putRow(const QUuid& userID, Json payload)
{
    Row& row = rows[userID];
    row.revision += 1;
    row.payload = std::move(payload);
    row.updatedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    return row;
}

// Needs both the publishable key and a live access token. Callers can't tell which was missing and
// answer 401 either way.
std::optional<FakeCloudBackend::User> FakeCloudBackend::authorised(const FakeHttpRequest& request) const
{
    if (request.header("apikey") != publishableKey)
        return std::nullopt;
    return userFor(QString::fromUtf8(bearer(request)));
}

// Covers the faults that replace the whole answer. The ones that alter the data instead
// (badPayload, deletedRow, twoRows) give nullopt here and are applied in rowJson(), select() and
// save().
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

// Trades a refresh token for a new session. The key is checked first, then the grant type in the
// query, then the body; an unknown or already spent token ends in 400 "invalid_grant".
FakeHttpResponse FakeCloudBackend::token(const FakeHttpRequest& request)
{
    if (request.header("apikey") != publishableKey)
        return errorAnswer(401, "invalid_api_key");
    if (request.query().queryItemValue(QStringLiteral("grant_type")) != QLatin1String("refresh_token"))
        return errorAnswer(400, "unsupported_grant_type");
    QString refresh;
    try {
        // A missing or non-string refresh_token throws here just as broken JSON does, so the one
        // catch turns them all into a 400.
        refresh = QString::fromStdString(json::parse(request.body).at("refresh_token").get<std::string>());
    } catch (const std::exception&) {
        return errorAnswer(400, "invalid_request");
    }
    const auto found = m_refreshTokens.find(refresh);
    if (found == m_refreshTokens.end())
        return errorAnswer(400, "invalid_grant");
    // Refresh tokens rotate: the one used is spent.
    const User user = found->second;
    // The user was copied out first, because erasing destroys the entry `found` points to.
    m_refreshTokens.erase(found);
    return FakeHttpResponse::json(200, json::dump(signIn(user)));
}

// Ends the access token that was sent and no other. The refresh token issued with it can still be
// used in token().
FakeHttpResponse FakeCloudBackend::logout(const FakeHttpRequest& request)
{
    if (request.header("apikey") != publishableKey)
        return errorAnswer(401, "invalid_api_key");
    const auto found = m_accessTokens.find(QString::fromUtf8(bearer(request)));
    if (found == m_accessTokens.end())
        return errorAnswer(401, "invalid_token");
    // The hook runs with the token checked but not yet erased, so a test can act in the middle of
    // a logout. It must leave this token's entry in place, as `found` is used again right after.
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
    // Changes the copy being sent, not the stored row, so clearing the fault brings the good
    // payload back. Both select() and save() answer through here. The payload must be an object
    // for the key to be set.
    if (fault == Fault::badPayload)
        out["payload"]["version"] = 2;
    return out;
}

// Answers with a JSON array: empty when the user has no row, otherwise holding that row. The
// sign-in is checked before any fault, so a bad token gets its 401 even while a fault is set.
FakeHttpResponse FakeCloudBackend::select(const FakeHttpRequest& request)
{
    const std::optional<User> user = authorised(request);
    if (!user)
        return errorAnswer(401, "invalid_token");
    // Runs before the row is looked up, so a putRow() made in the hook already shows in this
    // answer.
    if (duringSelect)
        duringSelect();
    if (std::optional<FakeHttpResponse> faulty = faultAnswer())
        return *faulty;
    Json answer = Json::array();
    const auto found = rows.find(user->id);
    // Under deletedRow a read merely hides the row. It stays in `rows` until a save arrives and
    // erases it.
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
    // Pads with spaces, which JSON allows after a value, so the size grows but the content stays
    // the same. With "[]" and an answerSize of 10, 8 spaces are added; a size at or below the
    // body's own changes nothing.
    if (answerSize && *answerSize > body.size())
        body += QByteArray(*answerSize - body.size(), ' ');
    return FakeHttpResponse::json(200, body);
}

// Stores a payload if the caller names the current revision. With revision 3 stored, a save
// expecting 3 writes the next revision and gets the row back, while one expecting 2 gets an empty
// list. The conflict has status 200, so a client must look at the list and not at the status.
FakeHttpResponse FakeCloudBackend::save(const FakeHttpRequest& request)
{
    const std::optional<User> user = authorised(request);
    if (!user)
        return errorAnswer(401, "invalid_token");
    // Comes before the row is touched, so a save answered with a redirect, an error or a held
    // response stores nothing.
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

// Reads the request log, so refused and conflicting saves are included, in the order logged. A
// logged save whose body is not valid JSON or lacks the number makes this throw.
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

// Checks the sign-in but not the body. What was asked is left for the test to inspect through
// calendarBodies().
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

// Does the website's part of a device sign-in. It keeps the challenge from `device` with the user
// under a new code, then builds the loopback address the app listens on. For port=5000 and
// state=abc that is port 5000 with the code and state=abc, returned unchanged so the app can match
// it to its request.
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

// Swaps a code from signInOnWebsite() for a session, if the caller can show the verifier behind
// the challenge. A wrong action or an unknown code is refused before anything is spent.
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
    // The code is spent before the verifier is compared, so a wrong verifier uses it up and a
    // second try gets "invalid_code". `pending` is a copy for that reason.
    m_codes.erase(found);
    if (QString::fromLatin1(challenge) != pending.challenge)
        return errorAnswer(400, "invalid_verifier");
    return FakeHttpResponse::json(200, json::dump(signIn(pending.user)));
}

// ---- recordings ----

std::optional<FakeCloudBackend::RecordingFault> FakeCloudBackend::recordingFaultNamed(const QString& name)
{
    // Names are matched exactly, and an unknown one gives nullopt, so the caller can tell a
    // mistyped name from a fault.
    static const std::map<QString, RecordingFault> names = {
        {QStringLiteral("401"), RecordingFault::unauthorized}, {QStringLiteral("500"), RecordingFault::serverError},
        {QStringLiteral("html"), RecordingFault::html},        {QStringLiteral("302"), RecordingFault::redirect},
        {QStringLiteral("not-json"), RecordingFault::notJson}, {QStringLiteral("hang"), RecordingFault::hang},
        {QStringLiteral("trickle"), RecordingFault::trickle},
    };
    const auto found = names.find(name);
    return found == names.end() ? std::nullopt : std::optional<RecordingFault>(found->second);
}

// Hashes the 16 bytes of the id into 64 hex digits. The same id gives the same token each time, so
// a test can work out a share link beforehand.
QString FakeCloudBackend::shareTokenFor(const QUuid& id)
{
    return QString::fromLatin1(QCryptographicHash::hash(id.toRfc4122(), QCryptographicHash::Sha256).toHex());
}

std::vector<Json> FakeCloudBackend::recordingBodies() const
{
    std::vector<Json> bodies;
    for (const FakeHttpRequest& request : http.requests())
        if (request.path() == QLatin1String(recordingsPath))
            bodies.push_back(json::parse(request.body));
    return bodies;
}

// Sums up a request as one JSON object. A recordings body that can't be parsed, or has no text
// action, just leaves the action out.
QByteArray FakeCloudBackend::logLine(const FakeHttpRequest& request)
{
    Json line = Json::object();
    line["method"] = request.method.toStdString();
    line["path"] = request.path().toStdString();
    if (request.path() == QLatin1String(recordingsPath)) {
        try {
            const Json body = json::parse(request.body);
            if (body.is_object() && body.contains("action") && body["action"].is_string())
                line["action"] = body["action"];
        } catch (const std::exception&) {}
    }
    line["contentType"] = request.header("Content-Type").toStdString();
    line["cacheControl"] = request.header("Cache-Control").toStdString();
    // Records whether the credentials were sent, not their values, which keeps tokens out of the
    // log.
    line["authorization"] = request.hasHeader("Authorization");
    line["apikey"] = request.hasHeader("apikey");
    line["bytes"] = qint64(request.body.size());
    return json::dump(line);
}

// Builds prefix, lower-case id, ".mp4" and a token such as "signed-7". recordings() raises the
// counter before it answers, so two play requests get different addresses for one video. upload()
// and playback() find the object by the path alone.
QUrl FakeCloudBackend::signedAddress(const char* prefix, const QUuid& id) const
{
    QUrl address =
        url(QString::fromLatin1(prefix) + id.toString(QUuid::WithoutBraces).toLower() + QStringLiteral(".mp4"));
    address.setQuery(QStringLiteral("token=signed-") + QString::number(m_serial));
    return address;
}

// Fills an account's library from a JSON array and throws on an unusable entry. Entries before the
// bad one have been added by then.
void FakeCloudBackend::addListedVideos(const QUuid& owner, const Json& entries)
{
    if (!entries.is_array())
        throw std::runtime_error("the library is not an array");
    int position = 0;
    // New entries are numbered after the highest position in use, whoever owns it: with 3 as the
    // highest, the next two get 4 and 5. This keeps the list in the order given, although the ids
    // are random.
    for (const auto& [id, video] : videos)
        position = std::max(position, video.position);
    for (const Json& entry : entries) {
        if (!entry.is_object() || !entry.contains("title") || !entry["title"].is_string())
            throw std::runtime_error("a library entry needs a title");
        const QUuid id = QUuid::createUuid();
        CloudVideo video;
        video.owner = owner;
        video.title = QString::fromStdString(entry["title"].get<std::string>());
        video.duration = entry.value("duration", 0.0);
        video.createdAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        video.shareToken = shareTokenFor(id);
        if (entry.contains("expires_at") && entry["expires_at"].is_string())
            video.expiresAt = QString::fromStdString(entry["expires_at"].get<std::string>());
        const QString status = QString::fromStdString(entry.value("status", std::string("ready")));
        // A missing status counts as "ready". Any other text is listed as given but leaves the
        // video incomplete, so watch() will not show it.
        video.complete = status == QLatin1String("ready");
        video.status = status;
        if (entry.contains("view_count") && entry["view_count"].is_number_integer())
            video.viewCount = entry["view_count"].get<qint64>();
        video.position = ++position;
        // Without media the video is listed but has no bytes, so play answers 404 for it.
        if (entry.contains("media") && entry["media"].is_string()) {
            QFile media(QString::fromStdString(entry["media"].get<std::string>()));
            if (!media.open(QIODevice::ReadOnly))
                throw std::runtime_error("cannot read a library entry's media");
            objects[id] = media.readAll();
        }
        videos[id] = std::move(video);
    }
}

Json FakeCloudBackend::entryJson(const QUuid& id, const CloudVideo& video) const
{
    Json entry = Json::object();
    entry["id"] = id.toString(QUuid::WithoutBraces).toLower().toStdString();
    entry["title"] = video.title.toStdString();
    entry["duration"] = video.duration;
    // A status given with a library entry wins over the flag. Videos made by "prepare" have none,
    // so theirs follows `complete`.
    entry["status"] = video.status ? video.status->toStdString() : (video.complete ? "ready" : "uploading");
    entry["created_at"] = video.createdAt.toStdString();
    if (video.expiresAt)
        entry["expires_at"] = video.expiresAt->toStdString();
    entry["share_token"] = video.shareToken.toStdString();
    entry["view_count"] = video.viewCount.value_or(0);
    return entry;
}

// One address serves every recordings action, chosen by "action" in the body. The order is
// sign-in, body, scripted fault, then the action itself.
FakeHttpResponse FakeCloudBackend::recordings(const FakeHttpRequest& request)
{
    const std::optional<User> user = authorised(request);
    if (!user)
        return errorAnswer(401, "Invalid JWT");
    Json body;
    try {
        body = json::parse(request.body);
    } catch (const std::exception&) {
        return errorAnswer(400, "bad request");
    }
    if (!body.is_object() || !body.contains("action") || !body["action"].is_string())
        return errorAnswer(400, "bad request");
    const QString action = QString::fromStdString(body["action"].get<std::string>());
    // Faults are kept per action, so a test can fail "complete" while "prepare" works. They return
    // before anything is changed.
    if (const auto fault = recordingFaults.find(action); fault != recordingFaults.end()) {
        switch (fault->second) {
        case RecordingFault::unauthorized: return errorAnswer(401, "The session expired.");
        case RecordingFault::serverError: return errorAnswer(500, "The recordings service failed.");
        case RecordingFault::html: {
            FakeHttpResponse page = FakeHttpResponse::text(500, "<html><body>Bad gateway</body></html>");
            page.headers = {{"Content-Type", "text/html"}};
            return page;
        }
        case RecordingFault::redirect: {
            FakeHttpResponse moved = FakeHttpResponse::text(302, "moved");
            moved.headers.append({"Location", http.url(QStringLiteral("/moved")).toEncoded()});
            return moved;
        }
        case RecordingFault::notJson: return FakeHttpResponse::text(200, "this is not json");
        case RecordingFault::hang: {
            FakeHttpResponse held = FakeHttpResponse::json(200, "{}");
            held.hold = true;
            return held;
        }
        case RecordingFault::trickle: {
            // The body is 100,002 bytes long but still parses as an empty object.
            FakeHttpResponse slow = FakeHttpResponse::json(200, "{}" + QByteArray(100'000, ' '));
            slow.trickle = true;
            return slow;
        }
        }
    }
    const auto idOf = [&]() -> std::optional<QUuid> {
        if (!body.contains("id") || !body["id"].is_string())
            return std::nullopt;
        const QString text = QString::fromStdString(body["id"].get<std::string>());
        // Ids travel in lower case.
        if (text != text.toLower())
            return std::nullopt;
        // Malformed text becomes a null id, so the one test below refuses both that and an id of
        // zeros.
        const QUuid id(text);
        return id.isNull() ? std::nullopt : std::optional<QUuid>(id);
    };
    const auto ok = [] { return FakeHttpResponse::json(200, "{\"ok\":true}"); };
    // Raised before any address is signed, so addresses in this answer differ from those in
    // earlier ones.
    ++m_serial;
    // Handled before the id check, as it is the one action that needs no id.
    if (action == QLatin1String("list")) {
        std::vector<std::pair<int, QUuid>> listed;
        for (const auto& [id, video] : videos)
            if (video.owner == user->id)
                listed.emplace_back(video.position, id);
        // The map is keyed by id, which says nothing about order, so the position decides. Videos
        // made by "prepare" are given no position of their own; they tie, and the stable sort
        // leaves them in map order.
        std::stable_sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        Json list = Json::array();
        for (const auto& [position, id] : listed)
            list.push_back(entryJson(id, videos.at(id)));
        Json answer = Json::object();
        answer["recordings"] = list;
        return FakeHttpResponse::json(200, json::dump(answer));
    }
    const std::optional<QUuid> id = idOf();
    if (!id)
        return errorAnswer(400, "A recording id is required.");
    const auto found = videos.find(*id);
    // For play, rename and delete, another user's recording looks the same as a missing one: both
    // give 404.
    const bool owned = found != videos.end() && found->second.owner == user->id;
    if (action == QLatin1String("play")) {
        // Asks for stored bytes, not for the complete flag, so an uploaded video can be played
        // before "complete".
        if (!owned || !objects.count(*id))
            return errorAnswer(404, "This recording is no longer in Velmo Cloud.");
        Json answer = Json::object();
        answer["playbackURL"] = signedAddress(playbackPrefix, *id).toString().toStdString();
        return FakeHttpResponse::json(200, json::dump(answer));
    }
    if (action == QLatin1String("rename")) {
        if (!owned || !body.contains("title") || !body["title"].is_string())
            return errorAnswer(404, "This recording is no longer in Velmo Cloud.");
        found->second.title = QString::fromStdString(body["title"].get<std::string>());
        return ok();
    }
    if (action == QLatin1String("delete")) {
        if (!owned)
            return errorAnswer(404, "This recording is no longer in Velmo Cloud.");
        // The entry and its bytes go together, so playback addresses and the watch link handed out
        // earlier stop working too.
        videos.erase(found);
        objects.erase(*id);
        return ok();
    }
    // Can be repeated with the same id. An existing entry keeps its title and share token, and the
    // answer tells how far the upload got: complete, uploaded, or an address to send the bytes to.
    if (action == QLatin1String("prepare")) {
        if (found != videos.end() && !owned)
            return errorAnswer(403, "This recording belongs to another account.");
        if (found == videos.end()) {
            CloudVideo video;
            video.owner = user->id;
            video.title = QString::fromStdString(body.value("title", std::string()));
            video.createdAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
            video.shareToken = shareTokenFor(*id);
            videos[*id] = video;
        }
        // Comes after the entry is made, so even with a scripted answer the recording exists and
        // "complete" can find it.
        if (prepareAnswer)
            return FakeHttpResponse::json(200, json::dump(*prepareAnswer));
        Json answer = Json::object();
        // Looks the video up again because `found` still points to the end of the map when the
        // entry was only just added.
        if (videos[*id].complete)
            answer["complete"] = true;
        else if (objects.count(*id))
            answer["uploaded"] = true;
        else
            answer["uploadURL"] = signedAddress(uploadPrefix, *id).toString().toStdString();
        return FakeHttpResponse::json(200, json::dump(answer));
    }
    // Needs the bytes to have arrived through upload(), otherwise it answers 409. Calling it again
    // is allowed and counts the expiry from the new moment.
    if (action == QLatin1String("complete")) {
        if (!owned || !objects.count(*id))
            return errorAnswer(409, "The upload has not arrived yet.");
        CloudVideo& video = found->second;
        if (body.contains("duration") && body["duration"].is_number())
            video.duration = body["duration"].get<double>();
        video.complete = true;
        // 72 * 3600 is 259,200 seconds, three days from now. fractionalExpiry adds milliseconds to
        // the text ("00.123Z" instead of "00Z"), so a test can check that a client reads both
        // forms.
        const QDateTime expiry = QDateTime::currentDateTimeUtc().addSecs(72 * 3600);
        video.expiresAt = expiry.toString(fractionalExpiry ? Qt::ISODateWithMs : Qt::ISODate);
        Json recording = entryJson(*id, video);
        recording["bytes"] = qint64(objects[*id].size());
        recording["mime_type"] = "video/mp4";
        Json answer = Json::object();
        answer["recording"] = recording;
        // The link ends in the share token, which watch() searches for.
        answer["shareURL"] = (url().toString() + QString::fromLatin1(watchPrefix) + video.shareToken).toStdString();
        return FakeHttpResponse::json(200, json::dump(answer));
    }
    return errorAnswer(400, "Unknown action.");
}

FakeHttpResponse FakeCloudBackend::upload(const FakeHttpRequest& request)
{
    if (request.method != "PUT")
        return errorAnswer(405, "method");
    // The signed address is meant to be enough by itself. A client that sends its account
    // credentials along is counted, so a test can assert that none reached storage, and its upload
    // is refused.
    if (request.hasHeader("Authorization") || request.hasHeader("apikey")) {
        ++storageCredentialLeaks;
        return errorAnswer(400, "Storage takes no credentials.");
    }
    const QString name = request.path().mid(int(qstrlen(uploadPrefix)));
    // Cuts off the four characters of ".mp4" before the ending is checked. That is harmless, since
    // the next test refuses a name with another ending, and one too short to cut gives a null id.
    const QUuid id(name.left(name.size() - 4));
    if (id.isNull() || !name.endsWith(QLatin1String(".mp4")))
        return errorAnswer(404, "not found");
    // A status outside 200 to 299 is returned as the error, and the bytes are not kept.
    if (storageStatus < 200 || storageStatus > 299)
        return errorAnswer(storageStatus, "Storage refused the upload.");
    objects[id] = request.body;
    FakeHttpResponse stored = FakeHttpResponse::json(200, "{\"Key\":\"stored\"}");
    // The bytes are stored by now even if the answer is held. A client that gives up waiting and
    // prepares again is told "uploaded".
    stored.hold = storageHeld;
    return stored;
}

// Serves stored bytes, whole or in part. Of a 1000-byte object, "bytes=200-" gives 206 with the
// 800 bytes 200-999, "bytes=900-5000" is cut to 900-999, and "bytes=1000-" gives 416.
FakeHttpResponse FakeCloudBackend::playback(const FakeHttpRequest& request)
{
    const QString name = request.path().mid(int(qstrlen(playbackPrefix)));
    const QUuid id(name.left(name.size() - 4));
    const auto found = objects.find(id);
    if (request.method != "GET" || found == objects.end())
        return errorAnswer(404, "not found");
    const QByteArray& object = found->second;
    FakeHttpResponse answer{200, {{"Content-Type", "video/mp4"}, {"Accept-Ranges", "bytes"}}, object};
    // "bytes=<first>-[<last>]"
    const QByteArray range = request.header("Range");
    if (range.startsWith("bytes=")) {
        const QList<QByteArray> ends = range.mid(6).split('-');
        const qint64 first = ends.value(0).toLongLong();
        const qint64 last = ends.value(1).isEmpty() ? object.size() - 1
                                                    : std::min<qint64>(ends.value(1).toLongLong(), object.size() - 1);
        // An empty object has a last index of -1, so a range on it ends here as well.
        if (first >= object.size() || first > last)
            return {416, {{"Content-Range", "bytes */" + QByteArray::number(object.size())}}, {}};
        answer.status = 206;
        answer.body = object.mid(first, last - first + 1);
        answer.headers.append({"Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last)
                                                    + '/' + QByteArray::number(object.size())});
    }
    return answer;
}

// Searches the videos for the share token and returns a page that plays the match. An unknown
// token, an unfinished recording and one without bytes get the same 404.
FakeHttpResponse FakeCloudBackend::watch(const FakeHttpRequest& request)
{
    const QString token = request.path().mid(int(qstrlen(watchPrefix)));
    for (const auto& [id, video] : videos) {
        if (video.shareToken != token || !video.complete || !objects.count(id))
            continue;
        // The title is the user's own text, so it is escaped: a "<" in it would otherwise be read
        // as markup.
        const QByteArray page = "<!doctype html><html><head><title>" + video.title.toHtmlEscaped().toUtf8()
                                + "</title></head><body><video controls src=\""
                                + signedAddress(playbackPrefix, id).toEncoded() + "\"></video></body></html>";
        FakeHttpResponse answer = FakeHttpResponse::text(200, page);
        answer.headers = {{"Content-Type", "text/html; charset=utf-8"}};
        return answer;
    }
    return FakeHttpResponse::text(404, "This link has expired.");
}

} // namespace velmo::test
