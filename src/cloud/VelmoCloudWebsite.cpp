// The two small exchanges of VelmoCloudController with the product's online side that leave the
// workspace alone: handing the calendar's Google connection to the account, and asking the
// website whether new accounts can register. Neither goes through the backend client.
#include "VelmoCloudController.h"

#include "VelmoCloudError.h"

#include "common/AsyncOutcome.h"
#include "common/Json.h"
#include "oauth/GoogleCalendarVault.h"
#include "platform/HttpTransport.h"

#include <QPointer>
#include <QUrlQuery>

#include <memory>

namespace velmo {

namespace {

using Code = VelmoCloudError::Code;

// The address with these path components after its own path.
QUrl appendingPath(QUrl url, const char* components)
{
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + QString::fromLatin1(components));
    return url;
}

// The largest answer the hand-over accepts; its body is never looked at.
constexpr qint64 calendarAnswerLimit = 64 * 1024;

} // namespace

QUrl VelmoCloudController::accountPage() const
{
    QUrl page = appendingPath(website(), "account");
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("view"), QStringLiteral("settings"));
    page.setQuery(query);
    return page;
}

QCoro::Task<> VelmoCloudController::shareGoogleCalendar()
{
    if (m_busy)
        co_return;
    const std::optional<VelmoCloudConfiguration> configuration = m_configuration();
    if (!configuration)
        co_return;
    m_busy = true;
    publish();
    const QPointer<VelmoCloudController> self(this);
    const auto finish = [this] {
        m_busy = false;
        publish();
    };

    std::optional<GoogleCalendarCredentials> credentials;
    try {
        credentials = calendarVault().load();
    } catch (...) {
        // Not a cloud error: it shows as the cloud being unavailable.
        failure(std::current_exception(), true);
        finish();
        co_return;
    }
    if (!credentials || !credentials->hasRefreshToken()) {
        // Nothing is sent for a calendar that was never connected here.
        m_status = message(Status::calendarNotConnected);
        finish();
        co_return;
    }

    Outcome<RecordingIdentity> identity = co_await awaitOutcome(recordingIdentity());
    if (!self)
        co_return;
    if (!identity) {
        failure(identity.error(), true);
        finish();
        co_return;
    }

    HttpRequest request;
    request.method = "POST";
    request.url = appendingPath(configuration->url, calendarFunctionPath);
    request.headers.append({QByteArrayLiteral("Authorization"), "Bearer " + identity->token.toUtf8()});
    request.headers.append({QByteArrayLiteral("apikey"), configuration->publishableKey.toUtf8()});
    request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    Json grant = Json::object();
    grant["client_id"] = json::fromString(credentials->clientID);
    grant["client_secret"] = json::fromString(credentials->clientSecret);
    grant["refresh_token"] = json::fromString(*credentials->refreshToken);
    Json body = Json::object();
    body["action"] = "connect";
    body["ownerID"] = json::fromString(identity->userID);
    body["credentials"] = std::move(grant);
    request.body = json::dump(body);

    // A connection of its own for this one call: nothing of it is kept or shared, and a
    // redirect is the answer, never followed.
    auto transport = std::make_unique<HttpTransport>(
        HttpTransport::Limits{calendarTimeout, calendarTimeout, calendarAnswerLimit}, m_scheduler);
    Outcome<HttpResponse> answer = co_await awaitOutcome(transport->send(std::move(request)));
    transport.reset();
    if (!self)
        co_return;
    if (answer && answer->status == 200) {
        setStatus(calendarSharedMessage(website().host()));
    } else {
        // Any other answer, a 401 included, says only that the cloud could not take it: the
        // session itself was not refused.
        failure(std::make_exception_ptr(VelmoCloudError(Code::unavailable)), true);
    }
    finish();
}

QCoro::Task<> VelmoCloudController::refreshAvailability()
{
    if (!m_allowsAvailabilityCheck || m_checkingAvailability)
        co_return;
    m_checkingAvailability = true;
    publish();
    if (!m_probe) {
        m_probe =
            new HttpTransport({availabilityTimeout, availabilityTimeout, availabilityMaximumSize}, m_scheduler, this);
    }
    HttpRequest request;
    request.url = appendingPath(website(), availabilityPath);
    request.headers.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache")});
    const QPointer<VelmoCloudController> self(this);
    // A body past the limit ends the transfer as it streams in; it never counts as an answer.
    Outcome<HttpResponse> answer = co_await awaitOutcome(m_probe->send(std::move(request)));
    if (!self)
        co_return;
    if (answer && answer->status == 200 && answer->body.size() <= availabilityMaximumSize) {
        try {
            const Json value = json::parse(answer->body);
            if (value.is_object() && value.contains("registrationAvailable")
                && value.at("registrationAvailable").is_boolean())
                m_registrationAvailable = value.at("registrationAvailable").get<bool>();
        } catch (const std::exception&) {
            // An answer that does not decode leaves what was known.
        }
    }
    m_checkingAvailability = false;
    publish();
}

} // namespace velmo
