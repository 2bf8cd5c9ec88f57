// The Calendar API requests of GoogleCalendarClient: addresses and authorised requests.

#include "GoogleCalendarClient.h"

#include "GoogleClientTransport.h"
#include "VelmoCalendarError.h"

namespace velmo {

namespace {

using Code = VelmoCalendarError::Code;

// Query names and values keep the unreserved characters and ":" (readable times) literal;
// everything else is escaped, "+" and "&" included, so a page token arrives as it was sent.
QByteArray queryComponent(const QString& text)
{
    return text.toUtf8().toPercentEncoding(":");
}

} // namespace

QUrl GoogleCalendarClient::apiURL(const QUrl& base, const QStringList& path, const Query& query)
{
    QByteArray address = base.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
    for (const QString& segment : path) {
        address += '/';
        // "/", "@", "#" and the rest of a calendar identifier never change the path's shape.
        address += segment.toUtf8().toPercentEncoding();
    }
    for (qsizetype i = 0; i < query.size(); ++i) {
        address += i == 0 ? '?' : '&';
        address += queryComponent(query[i].first);
        address += '=';
        address += queryComponent(query[i].second);
    }
    return QUrl::fromEncoded(address, QUrl::StrictMode);
}

QCoro::Task<GoogleHttpResponse> GoogleCalendarClient::api(QStringList path, Query query, QByteArray method,
                                                          std::optional<Json> body, std::optional<QString> etag,
                                                          bool retryAuth, std::stop_token stop)
{
    if (!m_endpoints)
        throw VelmoCalendarError(Code::setup);
    const quint64 generation = m_generation;
    const std::shared_ptr<bool> alive = m_alive;
    auto current = [&] { return *alive && m_generation == generation && !stop.stop_requested(); };

    GoogleHttpRequest request;
    request.method = method;
    request.url = apiURL(m_endpoints->api, path, query);
    request.timeout = apiRequestTimeout;
    const QString token = co_await this->token(false);
    request.headers.append({QByteArrayLiteral("Authorization"), "Bearer " + token.toUtf8()});
    if (etag)
        request.headers.append({QByteArrayLiteral("If-Match"), etag->toUtf8()});
    if (body) {
        request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
        request.body = json::dump(*body);
    }

    GoogleHttpResponse response = co_await m_transport->send(request, stop);
    if (response.status == 401 && retryAuth) {
        if (!current())
            throw VelmoCalendarError(Code::cancelled);
        // The same request once more: only the token changes.
        const QString fresh = co_await this->token(true);
        request.headers[0].second = "Bearer " + fresh.toUtf8();
        response = co_await m_transport->send(request, stop);
    }
    if (!current())
        throw VelmoCalendarError(Code::cancelled);
    co_return response;
}

} // namespace velmo
