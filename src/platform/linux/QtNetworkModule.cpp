// The module that holds every use of Qt Network; see NetworkModule.h for why it is apart.

#include "platform/NetworkModule.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <memory>

namespace velmo {

namespace {

using Failure = HttpWireOutcome::Failure;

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

// Calls a copy: the callback may dispose of its object, and so of the callback itself.
void call(const std::function<void()>& callback)
{
    if (const std::function<void()> copy = callback)
        copy();
}

HttpWireOutcome failed(Failure failure)
{
    HttpWireOutcome outcome;
    outcome.failure = failure;
    return outcome;
}

class QtHttpWire final : public QObject, public HttpWire {
public:
    QtHttpWire() : m_manager(new QNetworkAccessManager(this))
    {
        m_manager->setCookieJar(new NoCookieJar(m_manager));
        m_manager->setCache(nullptr);
        m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        m_manager->setStrictTransportSecurityEnabled(false);
    }

    ~QtHttpWire() override { cancelAll(); }

    void cancelAll() override
    {
        const QList<QNetworkReply*> replies = m_inFlight;
        for (QNetworkReply* reply : replies) {
            if (m_inFlight.contains(reply)) {
                reply->setProperty("velmoCancelled", true);
                reply->abort();
            }
        }
    }

    QCoro::Task<HttpWireOutcome> send(HttpRequest request, HttpWireLimits limits, double idle, Scheduler& scheduler,
                                      std::stop_token stop) override
    {
        QNetworkRequest wire(request.url);
        wire.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        wire.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        wire.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        wire.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        wire.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        for (const auto& [name, value] : request.headers)
            wire.setRawHeader(name, value);

        auto transfer = std::make_shared<Transfer>();
        QNetworkReply* const raw = m_manager->sendCustomRequest(wire, request.method, request.body);
        const ReplyHolder holder(raw);
        m_inFlight.append(raw);
        const QPointer<QtHttpWire> self(this);

        auto expire = [transfer, target = QPointer<QNetworkReply>(raw)] {
            if (target && !target->isFinished()) {
                transfer->timedOut = true;
                target->abort();
            }
        };
        ScheduledWork total = scheduler.after(limits.totalTimeout, expire);
        auto idleWork = std::make_shared<ScheduledWork>(scheduler.after(idle, expire));
        auto progress = [&scheduler, idleWork, idle, expire] { *idleWork = scheduler.after(idle, expire); };

        connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, transfer, limit = limits.maximumBodySize] {
            // A declared length over the limit needs no download to be refused.
            const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > limit) {
                transfer->tooLarge = true;
                raw->abort();
            }
        });
        connect(raw, &QNetworkReply::readyRead, raw, [raw, transfer, progress, limit = limits.maximumBodySize] {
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
            co_return failed(Failure::cancelled);
        m_inFlight.removeAll(raw);
        if (raw->property("velmoCancelled").toBool() || transfer->cancelled)
            co_return failed(Failure::cancelled);
        const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A refused body still tells its status: a client maps the status before the size.
        auto tooLarge = [&] {
            HttpWireOutcome outcome = failed(Failure::tooLarge);
            outcome.response.status = status.toInt();
            return outcome;
        };
        if (transfer->tooLarge)
            co_return tooLarge();
        if (transfer->timedOut || isTransportFailure(raw->error()))
            co_return failed(Failure::offline);
        if (!status.isValid())
            co_return failed(Failure::offline);
        drain(raw, *transfer, limits.maximumBodySize);
        if (transfer->tooLarge)
            co_return tooLarge();

        HttpWireOutcome outcome;
        outcome.response.status = status.toInt();
        for (const auto& [name, value] : raw->rawHeaderPairs())
            outcome.response.headers.append({name, value});
        outcome.response.body = std::move(transfer->body);
        co_return outcome;
    }

private:
    QNetworkAccessManager* m_manager;
    QList<QNetworkReply*> m_inFlight;
};

class QtLoopbackSocket final : public QObject, public LoopbackSocket {
public:
    explicit QtLoopbackSocket(QTcpSocket* socket) : m_socket(socket)
    {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this] { call(readyRead); });
        auto close = [this] { call(closed); };
        connect(socket, &QTcpSocket::disconnected, this, close);
        // The peer going away after its answer was sent is the normal end.
        connect(socket, &QTcpSocket::errorOccurred, this, close);
    }

    qint64 bytesAvailable() const override { return m_socket->bytesAvailable(); }
    QByteArray read(qint64 maximum) override { return m_socket->read(maximum); }
    QByteArray peek(qint64 maximum) override { return m_socket->peek(maximum); }
    int descriptor() const override { return int(m_socket->socketDescriptor()); }
    void takeWaiting() override { m_socket->waitForReadyRead(0); }
    void write(const QByteArray& bytes) override { m_socket->write(bytes); }
    void disconnectFromHost() override { m_socket->disconnectFromHost(); }
    void dispose() override
    {
        readyRead = nullptr;
        closed = nullptr;
        m_socket->disconnect(this);
        m_socket->abort();
        deleteLater();
    }

private:
    QTcpSocket* m_socket;
};

class QtLoopbackListener final : public QObject, public LoopbackListener {
public:
    QtLoopbackListener() : m_server(new QTcpServer(this))
    {
        connect(m_server, &QTcpServer::newConnection, this, [this] { call(newConnection); });
        connect(m_server, &QTcpServer::acceptError, this, [this] { call(acceptError); });
    }

    // The IPv4 loopback only: nothing on the network can reach the receiver.
    bool listen() override { return m_server->listen(QHostAddress(QHostAddress::LocalHost), 0); }
    quint16 port() const override { return m_server->serverPort(); }
    LoopbackSocket* nextPendingConnection(qint64 readBufferSize) override
    {
        if (!m_server->hasPendingConnections())
            return nullptr;
        QTcpSocket* socket = m_server->nextPendingConnection();
        socket->setReadBufferSize(readBufferSize);
        return new QtLoopbackSocket(socket);
    }
    void dispose() override
    {
        newConnection = nullptr;
        acceptError = nullptr;
        m_server->disconnect(this);
        m_server->close();
        deleteLater();
    }

private:
    QTcpServer* m_server;
};

HttpWire* makeHttpWire()
{
    return new QtHttpWire;
}

LoopbackListener* makeLoopbackListener()
{
    return new QtLoopbackListener;
}

} // namespace

} // namespace velmo

extern "C" __attribute__((visibility("default"))) const velmo::NetworkModule* velmo_network_module()
{
    static const velmo::NetworkModule module{&velmo::makeHttpWire, &velmo::makeLoopbackListener};
    return &module;
}
