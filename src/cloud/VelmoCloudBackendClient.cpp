#include "VelmoCloudBackendClient.h"

#include "VelmoCloudError.h"

#include "common/OffMainThread.h"
#include "platform/Clock.h"
#include "platform/HttpTransport.h"

namespace velmo {

namespace {

using Code = VelmoCloudError::Code;

[[noreturn]] void fail(Code code)
{
    throw VelmoCloudError(code);
}

// The rows of an answer; the payload of the first is validated, the rest ignored. Every row
// must still decode.
std::optional<VelmoCloudRecord> firstRow(const QByteArray& body)
{
    std::vector<VelmoCloudRecord> rows =
        json::readArray<VelmoCloudRecord>(json::parse(body), [](const Json& row) { return readVelmoCloudRecord(row); });
    if (rows.empty())
        return std::nullopt;
    rows.front().payload.validate();
    return std::move(rows.front());
}

// The status map, read before the answer's size: a refusal with a large body is still a
// refusal, and a 401 must still ask for a new sign-in.
void checkStatus(int status, const QByteArray& pathAndQuery)
{
    if (status == 401 || status == 403)
        fail(Code::authentication);
    if (status == 400 && pathAndQuery.startsWith("/auth/"))
        fail(Code::authentication);
    // A refused redirect (3xx) lands here too: its Location is never requested.
    if (status < 200 || status > 299)
        fail(Code::unavailable);
}

} // namespace

VelmoCloudBackendClient::VelmoCloudBackendClient(VelmoCloudConfiguration configuration, Clock& clock,
                                                 Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_clock(clock)
    , m_transport(new HttpTransport({idleTimeout, totalTimeout, maximumAnswerSize}, scheduler, this))
{}

VelmoCloudBackendClient::~VelmoCloudBackendClient() = default;

std::optional<QUrl> VelmoCloudBackendClient::resolve(const QUrl& base, const QByteArray& pathAndQuery)
{
    const QUrl relative = QUrl::fromEncoded(pathAndQuery, QUrl::StrictMode);
    if (!relative.isValid() || !base.isValid())
        return std::nullopt;
    // An absolute path replaces the base address's own path.
    const QUrl resolved = base.resolved(relative).adjusted(QUrl::RemoveFragment);
    if (!resolved.isValid() || resolved.host() != base.host() || resolved.scheme() != base.scheme()
        || resolved.port() != base.port())
        return std::nullopt;
    return resolved;
}

QCoro::Task<QByteArray> VelmoCloudBackendClient::request(QByteArray pathAndQuery, QByteArray method, QByteArray body,
                                                         std::optional<QString> token)
{
    const std::optional<QUrl> url = resolve(m_configuration.url, pathAndQuery);
    if (!url)
        fail(Code::configuration);

    HttpRequest request;
    request.method = std::move(method);
    request.url = *url;
    request.body = std::move(body);
    // On every request, with or without a body (the sign-out has none).
    request.headers.append({QByteArrayLiteral("apikey"), m_configuration.publishableKey.toUtf8()});
    request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    if (token)
        request.headers.append({QByteArrayLiteral("Authorization"), "Bearer " + token->toUtf8()});

    HttpResponse response;
    try {
        response = co_await m_transport->send(std::move(request));
    } catch (const HttpTransportError& error) {
        switch (error.kind()) {
        case HttpTransportError::Kind::tooLarge:
            if (error.status() != 0)
                checkStatus(error.status(), pathAndQuery);
            fail(Code::tooLarge);
        case HttpTransportError::Kind::refusedAddress: fail(Code::configuration);
        // A token that could end its header line is no usable session.
        case HttpTransportError::Kind::invalidHeader: fail(Code::authentication);
        case HttpTransportError::Kind::cancelled:
        case HttpTransportError::Kind::offline: fail(Code::unavailable);
        }
        fail(Code::unavailable);
    }

    checkStatus(response.status, pathAndQuery);
    co_return std::move(response.body);
}

QCoro::Task<VelmoCloudSession> VelmoCloudBackendClient::refresh(QString refreshToken)
{
    Json fields = Json::object();
    fields["refresh_token"] = json::fromString(refreshToken);
    const QByteArray path = QByteArray(tokenPath) + "?grant_type=refresh_token";
    const QByteArray answer = co_await request(path, "POST", json::dump(fields), std::nullopt);
    co_return readVelmoCloudSession(json::parse(answer)).completed(m_clock.now());
}

QCoro::Task<> VelmoCloudBackendClient::logout(QString accessToken)
{
    co_await request(QByteArray(logoutPath) + "?scope=local", "POST", QByteArray(), accessToken);
}

QCoro::Task<std::optional<VelmoCloudRecord>> VelmoCloudBackendClient::fetch(QString accessToken)
{
    // No account filter: the token is the only account information sent, and the backend
    // answers with its own account's row.
    const QByteArray path = QByteArray(workspacesPath) + "?select=revision,payload,updated_at&limit=1";
    QByteArray answer = co_await request(path, "GET", QByteArray(), accessToken);
    // Decoding and checking up to 6 MiB takes long enough to be felt: away from the interface.
    auto decode = [answer = std::move(answer)] { return firstRow(answer); };
    co_return co_await offMainThread(std::move(decode));
}

QCoro::Task<VelmoCloudRecord> VelmoCloudBackendClient::save(VelmoCloudSnapshot snapshot, qint64 revision,
                                                            QString accessToken)
{
    // Checked and encoded away from the interface; nothing is sent when the check fails.
    auto encode = [snapshot = std::move(snapshot), revision] {
        snapshot.validate();
        Json fields = Json::object();
        fields["expected_revision"] = revision;
        fields["new_payload"] = toJson(snapshot);
        return json::dump(fields);
    };
    QByteArray body = co_await offMainThread(std::move(encode));
    QByteArray answer = co_await request(savePath, "POST", std::move(body), accessToken);
    auto decode = [answer = std::move(answer)] { return firstRow(answer); };
    std::optional<VelmoCloudRecord> stored = co_await offMainThread(std::move(decode));
    // Another device saved first: the row is no longer at `revision`.
    if (!stored)
        fail(Code::conflict);
    co_return std::move(*stored);
}

} // namespace velmo

#include "moc_VelmoCloudBackendClient.cpp"
