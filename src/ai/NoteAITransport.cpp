#include "NoteAITransport.h"

#include "common/HttpFieldValue.h"
#include "platform/ServiceAddress.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>

#include <memory>
#include <optional>

namespace velmo {

namespace {

// How a transfer ended early.
enum class Kind { connection, tooLarge, cancelled };

[[noreturn]] void fail(Kind kind, const NoteAIPost& request)
{
    switch (kind) {
    case Kind::cancelled: throw NoteAICancelled();
    case Kind::tooLarge: throw NoteAIError(NoteAIError::Code::invalidResponse);
    case Kind::connection: break;
    }
    throw NoteAIError(request.limits.connectionFailure);
}

// Keeps nothing and sends nothing.
class ForgettingCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// What the reply's handlers and the timers learn, shared with the waiting coroutine.
struct Exchange {
    QByteArray body;
    std::optional<Kind> ended;
    qint64 limit = 0;

    // Ends the transfer for `kind` unless it already ended for another reason.
    void end(QNetworkReply* reply, Kind kind)
    {
        if (ended || !reply || reply->isFinished())
            return;
        ended = kind;
        reply->abort();
    }
    void take(QNetworkReply* reply)
    {
        if (ended)
            return;
        if (body.size() + reply->bytesAvailable() > limit) {
            end(reply, Kind::tooLarge);
            return;
        }
        body += reply->readAll();
    }
};

} // namespace

NoteAITransport::NoteAITransport(Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_manager(new QNetworkAccessManager(this))
{
    m_manager->setCookieJar(new ForgettingCookieJar(m_manager));
    m_manager->setCache(nullptr);
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_manager->setStrictTransportSecurityEnabled(false);
}

NoteAITransport::~NoteAITransport()
{
    // A request still waiting ends as cancelled rather than never.
    for (QNetworkReply* reply : m_manager->findChildren<QNetworkReply*>()) {
        if (!reply->isFinished()) {
            reply->setProperty("velmoCancelled", true);
            reply->abort();
        }
    }
}

QCoro::Task<NoteAIAnswer> NoteAITransport::post(NoteAIPost request, std::stop_token stop)
{
    if (!isServiceAddress(request.url))
        fail(Kind::connection, request);
    for (const auto& [name, value] : request.headers) {
        // A key with a line break in it must not become a header of its own.
        if (!isHeaderName(name) || !isHeaderValue(value))
            fail(Kind::connection, request);
    }
    if (stop.stop_requested())
        fail(Kind::cancelled, request);

    QNetworkRequest wire(request.url);
    wire.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    wire.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    wire.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    wire.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    wire.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    for (const auto& [name, value] : request.headers)
        wire.setRawHeader(name, value);

    auto exchange = std::make_shared<Exchange>();
    exchange->limit = request.limits.maximumBodySize;
    QPointer<QNetworkReply> reply = m_manager->post(wire, request.body);
    const auto release = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });

    const auto expire = [exchange, reply] { exchange->end(reply, Kind::connection); };
    const ScheduledWork total = m_scheduler.after(request.limits.totalTimeout, expire);
    auto idle = std::make_shared<ScheduledWork>(m_scheduler.after(request.limits.idleTimeout, expire));
    const auto progressed = [this, idle, expire, seconds = request.limits.idleTimeout] {
        *idle = m_scheduler.after(seconds, expire);
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [exchange, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > exchange->limit)
            exchange->end(reply, Kind::tooLarge);
    });
    connect(reply, &QNetworkReply::readyRead, reply, [exchange, reply, progressed] {
        progressed();
        exchange->take(reply);
    });
    connect(reply, &QNetworkReply::uploadProgress, reply, progressed);
    // Aborting inside the stop request would resume this coroutine there; the next turn of
    // the event loop is soon enough.
    const std::stop_callback onStop(stop, [exchange, reply] {
        QMetaObject::invokeMethod(
            reply, [exchange, reply] { exchange->end(reply, Kind::cancelled); }, Qt::QueuedConnection);
    });

    const QPointer<NoteAITransport> self(this);
    if (!reply->isFinished())
        co_await reply.data();
    if (!self || !reply || reply->property("velmoCancelled").toBool())
        fail(Kind::cancelled, request);
    if (!exchange->ended)
        exchange->take(reply);
    if (exchange->ended)
        fail(*exchange->ended, request);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status, or a connection that broke off: no whole answer came back over HTTP
    // (refused, reset, a TLS failure). Qt reports HTTP statuses as errors too; those count.
    const int error = int(reply->error());
    if (!status.isValid() || (error >= 1 && error <= 199))
        fail(Kind::connection, request);
    if (stop.stop_requested())
        fail(Kind::cancelled, request);
    co_return NoteAIAnswer{status.toInt(), std::move(exchange->body)};
}

} // namespace velmo
