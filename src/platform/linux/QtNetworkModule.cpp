// The module that holds every use of Qt Network; see NetworkModule.h for why it is apart.

#include "HttpBodyReader.h"

#include "platform/NetworkModule.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    explicit Transfer(qint64 limit) : body(limit) {}
    HttpBodyReader body;
    // The request's body file and the answer's file, when the request streams them.
    std::unique_ptr<QFile> upload;
    std::unique_ptr<QFile> download;
    bool encodingKnown = false;
    bool cancelled = false;
    bool tooLarge = false;
    bool unreadable = false;
    bool timedOut = false;
};

// How much of an answer Qt may hold for Velmo before Velmo has read it: without a bound, Qt's
// HTTP thread reads as fast as the server sends and queues it all for the main thread, so an
// answer without a declared length (chunked, or ended by closing) could take any amount of
// memory before the body limit is ever looked at.
constexpr qint64 maximumReadAhead = 1024 * 1024;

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

// Reads what has arrived, aborting once the body would pass the limit or cannot be decoded.
void drain(QNetworkReply* reply, Transfer& transfer)
{
    if (transfer.tooLarge || transfer.unreadable)
        return;
    if (!transfer.encodingKnown) {
        transfer.encodingKnown = true;
        transfer.body.setEncoding(reply->rawHeader("Content-Encoding"));
    }
    switch (transfer.body.readFrom(*reply)) {
    case HttpBodyReader::Result::ok: return;
    case HttpBodyReader::Result::tooLarge: transfer.tooLarge = true; break;
    case HttpBodyReader::Result::unreadable: transfer.unreadable = true; break;
    }
    reply->abort();
}

// Calls a copy: the callback may dispose of its object, and so of the callback itself.
void call(const std::function<void()>& callback)
{
    if (const std::function<void()> copy = callback)
        copy();
}

// A new file for an answer's body, readable by its owner alone from the start.
// The file an upload sends, a take's movie: opened without following a link put in its place
// and without waiting on a FIFO (which would hold the upload for ever); only a regular file.
std::unique_ptr<QFile> openUploadFile(const QString& path)
{
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    struct stat st {};
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (::fstat(descriptor, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0
        || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(descriptor);
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return nullptr;
    }
    return file;
}

std::unique_ptr<QFile> createPrivateFile(const QString& path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return nullptr;
    auto file = std::make_unique<QFile>();
    if (!file->open(descriptor, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return nullptr;
    }
    return file;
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
        // HTTP/1.1 only: Qt's HTTP/2 takes in a stream's data whether or not it is read, so the
        // read-ahead bound below would not hold.
        wire.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        for (const auto& [name, value] : request.headers)
            wire.setRawHeader(name, value);
        // Velmo decodes compressed answers itself, within the body limit; with this header set,
        // Qt leaves them as they come.
        wire.setRawHeader("Accept-Encoding", HttpBodyReader::acceptedEncodings);

        auto transfer = std::make_shared<Transfer>(limits.maximumBodySize);
        if (!request.bodyFile.isEmpty()) {
            // Sent from the file as Qt's HTTP thread takes it: a long video never sits in
            // memory whole.
            transfer->upload = openUploadFile(request.bodyFile);
            if (!transfer->upload)
                co_return failed(Failure::offline);
            wire.setHeader(QNetworkRequest::ContentLengthHeader, transfer->upload->size());
        }
        if (!request.responseFile.isEmpty()) {
            transfer->download = createPrivateFile(request.responseFile);
            if (!transfer->download)
                co_return failed(Failure::offline);
            transfer->body.writeTo(transfer->download.get());
        }
        QNetworkReply* const raw = transfer->upload
                                       ? m_manager->sendCustomRequest(wire, request.method, transfer->upload.get())
                                       : m_manager->sendCustomRequest(wire, request.method, request.body);
        // Qt passes a new read buffer size on to its HTTP thread only once the request has
        // started there, which for a request with a body is a turn or two of the event loop
        // later; a size given before is kept by the reply but never reaches the thread. So it
        // is given now, on each of the next two turns, and once more when the answer's head
        // arrives, before any of its body can be read.
        const qint64 readAhead = std::min(maximumReadAhead, limits.maximumBodySize + 1);
        const auto boundReadAhead = [target = QPointer<QNetworkReply>(raw), readAhead] {
            if (target && !target->isFinished())
                target->setReadBufferSize(readAhead);
        };
        boundReadAhead();
        QMetaObject::invokeMethod(
            raw,
            [raw, boundReadAhead] {
                boundReadAhead();
                QMetaObject::invokeMethod(raw, boundReadAhead, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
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

        connect(raw, &QNetworkReply::metaDataChanged, raw,
                [raw, transfer, boundReadAhead, limit = limits.maximumBodySize] {
                    boundReadAhead();
                    // A declared length over the limit needs no download to be refused.
                    const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
                    if (length.isValid() && length.toLongLong() > limit) {
                        transfer->tooLarge = true;
                        raw->abort();
                    } else if (length.isValid() && raw->rawHeader("Content-Encoding").isEmpty()
                               && !transfer->download) {
                        transfer->body.expect(length.toLongLong());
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
        // A compressed body that does not decode is no whole answer either.
        if (transfer->timedOut || transfer->unreadable || isTransportFailure(raw->error()))
            co_return failed(Failure::offline);
        if (!status.isValid())
            co_return failed(Failure::offline);
        drain(raw, *transfer);
        if (transfer->tooLarge)
            co_return tooLarge();
        if (transfer->unreadable || transfer->body.finish() != HttpBodyReader::Result::ok)
            co_return failed(Failure::offline);

        if (transfer->download && !transfer->download->flush())
            co_return failed(Failure::offline);
        HttpWireOutcome outcome;
        outcome.response.status = status.toInt();
        for (const auto& [name, value] : raw->rawHeaderPairs())
            outcome.response.headers.append({name, value});
        outcome.response.body = transfer->body.takeBody();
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
