#include "GoogleClientTransport.h"

#include "VelmoCalendarError.h"
#include "common/HttpFieldValue.h"
#include "platform/ServiceAddress.h"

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

using Code = VelmoCalendarError::Code;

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
void drain(QNetworkReply* reply, Transfer& transfer)
{
    if (transfer.tooLarge)
        return;
    const qint64 available = reply->bytesAvailable();
    if (transfer.body.size() + available > GoogleClientTransport::maximumBodySize) {
        transfer.tooLarge = true;
        reply->abort();
        return;
    }
    transfer.body += reply->read(available);
}

} // namespace

GoogleClientTransport::GoogleClientTransport(Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_manager(new QNetworkAccessManager(this))
{
    m_manager->setCookieJar(new NoCookieJar(m_manager));
    m_manager->setCache(nullptr);
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_manager->setStrictTransportSecurityEnabled(false);
}

GoogleClientTransport::~GoogleClientTransport()
{
    cancelAll();
}

void GoogleClientTransport::cancelAll()
{
    const QList<QNetworkReply*> replies = m_inFlight;
    for (QNetworkReply* reply : replies) {
        if (m_inFlight.contains(reply)) {
            reply->setProperty("velmoCancelled", true);
            reply->abort();
        }
    }
}

QCoro::Task<GoogleHttpResponse> GoogleClientTransport::send(GoogleHttpRequest request, std::stop_token stop)
{
    // Neither a redirect nor a configuration may lead Velmo to an unencrypted outside host,
    // a local file or any other scheme.
    if (!isServiceAddress(request.url))
        throw VelmoCalendarError(Code::unavailable);
    if (stop.stop_requested())
        throw VelmoCalendarError(Code::cancelled);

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
            throw VelmoCalendarError(Code::invalidResponse);
        wire.setRawHeader(name, value);
    }

    auto transfer = std::make_shared<Transfer>();
    QNetworkReply* const raw = m_manager->sendCustomRequest(wire, request.method, request.body);
    const ReplyHolder holder(raw);
    m_inFlight.append(raw);
    const QPointer<GoogleClientTransport> self(this);

    const double idle = request.timeout > 0 ? std::min(request.timeout, idleTimeout) : idleTimeout;
    auto expire = [transfer, target = QPointer<QNetworkReply>(raw)] {
        if (target && !target->isFinished()) {
            transfer->timedOut = true;
            target->abort();
        }
    };
    ScheduledWork total = m_scheduler.after(totalTimeout, expire);
    auto idleWork = std::make_shared<ScheduledWork>(m_scheduler.after(idle, expire));
    auto progress = [this, idleWork, idle, expire] { *idleWork = m_scheduler.after(idle, expire); };

    connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, transfer] {
        // A declared length over the limit needs no download to be refused.
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maximumBodySize) {
            transfer->tooLarge = true;
            raw->abort();
        }
    });
    connect(raw, &QNetworkReply::readyRead, raw, [raw, transfer, progress] {
        progress();
        drain(raw, *transfer);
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
        throw VelmoCalendarError(Code::cancelled);
    m_inFlight.removeAll(raw);
    if (raw->property("velmoCancelled").toBool() || transfer->cancelled)
        throw VelmoCalendarError(Code::cancelled);
    if (transfer->tooLarge)
        throw VelmoCalendarError(Code::invalidResponse);
    if (transfer->timedOut || isTransportFailure(raw->error()))
        throw VelmoCalendarError(Code::offline);
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw VelmoCalendarError(Code::offline);
    drain(raw, *transfer);
    if (transfer->tooLarge)
        throw VelmoCalendarError(Code::invalidResponse);

    GoogleHttpResponse response;
    response.status = status.toInt();
    for (const auto& [name, value] : raw->rawHeaderPairs())
        response.headers.append({name, value});
    response.body = std::move(transfer->body);
    co_return response;
}

void GoogleClientTransport::check(int status)
{
    if (status >= 200 && status <= 299)
        return;
    switch (status) {
    case 401: throw VelmoCalendarError(Code::signIn);
    case 403: throw VelmoCalendarError(Code::permission);
    case 404:
    case 410: throw VelmoCalendarError(Code::removed);
    case 409:
    case 412: throw VelmoCalendarError(Code::conflict);
    case 429: throw VelmoCalendarError(Code::rateLimit);
    default: throw VelmoCalendarError(Code::unavailable);
    }
}

} // namespace velmo
