#include "HttpTransport.h"

#include "ServiceAddress.h"
#include "common/HttpFieldValue.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace velmo {

namespace {

// Takes no cookie and gives none.
class NoCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// What happened to one transfer besides what the reply itself reports. Shared with the
// reply's handlers and the timers, which may outlive the waiting coroutine by an event.
struct Transfer {
    QByteArray body;
    bool cancelled = false;
    bool tooLarge = false;
    bool timedOut = false;
};

// Deletes the reply once control is back in the event loop, if it still exists then.
class ReplyHolder {
public:
    explicit ReplyHolder(QNetworkReply* reply) : m_reply(reply) {}
    ReplyHolder(const ReplyHolder&) = delete;
    ReplyHolder& operator=(const ReplyHolder&) = delete;
    ~ReplyHolder()
    {
        if (m_reply)
            m_reply->deleteLater();
    }

private:
    QPointer<QNetworkReply> m_reply;
};

// Failures below HTTP: the request was not sent, or no whole answer came back. (Qt reports
// HTTP statuses as errors too, 400 as ProtocolInvalidOperationError among them: those are
// answers.)
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return (code >= 1 && code <= 199) || error == QNetworkReply::ProtocolFailure
           || error == QNetworkReply::ProtocolUnknownError;
}

// Reads what has arrived, aborting once the body would pass the limit.
void drain(QNetworkReply* reply, Transfer& transfer, qint64 limit)
{
    if (transfer.tooLarge)
        return;
    const qint64 available = reply->bytesAvailable();
    if (transfer.body.size() + available > limit) {
        transfer.tooLarge = true;
        reply->abort();
        return;
    }
    transfer.body += reply->read(available);
}

} // namespace

HttpTransport::HttpTransport(Limits limits, Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_limits(limits)
    , m_scheduler(scheduler)
    , m_manager(new QNetworkAccessManager(this))
{
    m_manager->setCookieJar(new NoCookieJar(m_manager));
    m_manager->setCache(nullptr);
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_manager->setStrictTransportSecurityEnabled(false);
}

HttpTransport::~HttpTransport()
{
    cancelAll();
}

void HttpTransport::cancelAll()
{
    const QList<QNetworkReply*> replies = m_inFlight;
    for (QNetworkReply* reply : replies) {
        if (m_inFlight.contains(reply)) {
            reply->setProperty("velmoCancelled", true);
            reply->abort();
        }
    }
}

QCoro::Task<HttpResponse> HttpTransport::send(HttpRequest request, std::stop_token stop)
{
    // Neither a redirect nor a configuration may lead Velmo to an unencrypted outside host,
    // a local file or any other scheme.
    if (!isServiceAddress(request.url))
        throw HttpTransportError(HttpTransportError::Kind::refusedAddress, "address refused");
    if (stop.stop_requested())
        throw HttpTransportError(HttpTransportError::Kind::cancelled, "cancelled");

    QNetworkRequest wire(request.url);
    wire.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    wire.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    wire.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    wire.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    wire.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Header values come from Google's own answers (tokens, etags): one that could end its
    // line and start another header is refused before anything is sent.
    for (const auto& [name, value] : request.headers) {
        if (!isHeaderName(name) || !isHeaderValue(value))
            throw HttpTransportError(HttpTransportError::Kind::invalidHeader, "invalid header");
        wire.setRawHeader(name, value);
    }

    auto transfer = std::make_shared<Transfer>();
    QNetworkReply* const raw = m_manager->sendCustomRequest(wire, request.method, request.body);
    const ReplyHolder holder(raw);
    m_inFlight.append(raw);
    const QPointer<HttpTransport> self(this);

    const double idle = request.timeout > 0 ? std::min(request.timeout, m_limits.idleTimeout) : m_limits.idleTimeout;
    auto expire = [transfer, target = QPointer<QNetworkReply>(raw)] {
        if (target && !target->isFinished()) {
            transfer->timedOut = true;
            target->abort();
        }
    };
    ScheduledWork total = m_scheduler.after(m_limits.totalTimeout, expire);
    auto idleWork = std::make_shared<ScheduledWork>(m_scheduler.after(idle, expire));
    auto progress = [this, idleWork, idle, expire] { *idleWork = m_scheduler.after(idle, expire); };

    connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, transfer, limit = m_limits.maximumBodySize] {
        // A declared length over the limit needs no download to be refused.
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limit) {
            transfer->tooLarge = true;
            raw->abort();
        }
    });
    connect(raw, &QNetworkReply::readyRead, raw, [raw, transfer, progress, limit = m_limits.maximumBodySize] {
        progress();
        drain(raw, *transfer, limit);
    });
    connect(raw, &QNetworkReply::uploadProgress, raw, progress);

    // Aborting from inside the stop request would resume this coroutine within it; the
    // next event-loop turn is soon enough.
    std::stop_callback onStop(stop, [transfer, target = QPointer<QNetworkReply>(raw)] {
        if (!target)
            return;
        QMetaObject::invokeMethod(
            target.data(),
            [transfer, target] {
                if (target && !target->isFinished()) {
                    transfer->cancelled = true;
                    target->abort();
                }
            },
            Qt::QueuedConnection);
    });

    if (!raw->isFinished())
        co_await raw;

    total.cancel();
    idleWork->cancel();
    if (!self)
        throw HttpTransportError(HttpTransportError::Kind::cancelled, "cancelled");
    m_inFlight.removeAll(raw);
    if (raw->property("velmoCancelled").toBool() || transfer->cancelled)
        throw HttpTransportError(HttpTransportError::Kind::cancelled, "cancelled");
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (transfer->tooLarge)
        throw HttpTransportError(HttpTransportError::Kind::tooLarge, "body too large", status.toInt());
    if (transfer->timedOut || isTransportFailure(raw->error()))
        throw HttpTransportError(HttpTransportError::Kind::offline, "no answer");
    if (!status.isValid())
        throw HttpTransportError(HttpTransportError::Kind::offline, "no answer");
    drain(raw, *transfer, m_limits.maximumBodySize);
    if (transfer->tooLarge)
        throw HttpTransportError(HttpTransportError::Kind::tooLarge, "body too large", status.toInt());

    HttpResponse response;
    response.status = status.toInt();
    for (const auto& [name, value] : raw->rawHeaderPairs())
        response.headers.append({name, value});
    response.body = std::move(transfer->body);
    co_return response;
}

} // namespace velmo

#include "moc_HttpTransport.cpp"
