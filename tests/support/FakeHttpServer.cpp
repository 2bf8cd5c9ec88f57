/*
 * Runs an HTTP/1.1 server on the loopback address, inside the test's own event loop. Bytes gather
 * in one buffer per connection until a request is complete; the request is then recorded, matched
 * to a response, and answered at once or held until the test releases it. An endless answer leaves
 * this path: its connection moves to a thread that shares only a byte counter and a stop flag with
 * the server. An entry in m_buffers marks a connection the event loop still serves, so the code
 * that gives up a connection erases the entry too.
 */
#include "FakeHttpServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

namespace velmo::test {

namespace {

// A status outside the list still gets a non-empty phrase, so the status line keeps its three
// parts.
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 412: return "Precondition Failed";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// `bytes` in gzip's form, flushed so far that the client can decode all of it; the stream is
// finished at `end`, otherwise more may follow.
class GzipStream {
public:
    // In zlib, 15 is the largest window and adding 16 asks for a gzip header and trailer instead
    // of zlib's own.
    GzipStream() { deflateInit2(&m_z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY); }
    ~GzipStream() { deflateEnd(&m_z); }
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;

    // Successive calls continue one deflate stream, so the pieces must reach the client in the
    // order they were compressed.
    QByteArray compress(const QByteArray& bytes, bool end)
    {
        QByteArray out;
        m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
        m_z.avail_in = uInt(bytes.size());
        char piece[16384];
        int status = Z_OK;
        // A completely filled piece may mean more output is waiting, so deflate runs again: 40000
        // compressed bytes leave as 16384, 16384 and 7232. When ending, only Z_STREAM_END shows
        // that the trailer is out.
        do {
            m_z.next_out = reinterpret_cast<Bytef*>(piece);
            m_z.avail_out = sizeof piece;
            status = deflate(&m_z, end ? Z_FINISH : Z_SYNC_FLUSH);
            out.append(piece, qsizetype(sizeof piece - m_z.avail_out));
        } while (m_z.avail_out == 0 || (end && status != Z_STREAM_END));
        return out;
    }

private:
    z_stream m_z{};
};

// Sends `head`, then `piece` for ever (chunked when asked), until the peer goes away or the
// server stops. Runs on a thread of its own with its own copy of the connection.
void streamEndlessly(int descriptor, QByteArray head, QByteArray piece, bool chunked, bool gzip,
                     std::shared_ptr<std::atomic<qint64>> streamed, std::shared_ptr<std::atomic<bool>> stopping)
{
    GzipStream compressor;
    QByteArray pending = head;
    // Far past any limit Velmo sets: a client that never hangs up fails its test, not the machine.
    constexpr qint64 cap = qint64(4) << 30;
    // The head counts towards the cap as well, and so does whatever other streams add to the same
    // counter.
    while (!stopping->load() && streamed->load() < cap) {
        if (pending.isEmpty()) {
            const QByteArray data = gzip ? compressor.compress(piece, false) : piece;
            // A chunk starts with its size in hexadecimal: 65536 bytes are announced as "10000". A
            // chunk of size zero would end the body, so the data must not be empty.
            pending = chunked ? QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n" : data;
        }
        pollfd ready{descriptor, POLLOUT, 0};
        // The 100 ms limit brings the loop back to the stop flag even when the client reads
        // nothing; without it the server's destructor could wait for ever in join().
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        if (ready.revents & (POLLERR | POLLHUP))
            break;
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the test process; MSG_DONTWAIT keeps a full socket buffer from blocking
        // the thread.
        const ssize_t sent =
            ::send(descriptor, pending.constData(), size_t(pending.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            break;
        }
        *streamed += sent;
        // A send may take only part of the bytes. The rest goes first next time, and a new piece
        // is made only once nothing is pending, so chunks never interleave.
        pending.remove(0, sent);
    }
    ::close(descriptor);
}

} // namespace

// The first header of that name wins, in any case. An absent header and an empty one both give an
// empty value; hasHeader() tells them apart.
QByteArray FakeHttpRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool FakeHttpRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Splitting comes before decoding, so an encoded "&" or "=" stays inside its value. A name given
// twice keeps its last value, and a name without "=" gets an empty one.
std::map<QString, QString> FakeHttpRequest::form() const
{
    std::map<QString, QString> fields;
    for (QByteArray pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        // Plus signs must become spaces before percent decoding: "a%2Bb+c" then gives "a+b c",
        // with the encoded plus kept.
        pair.replace('+', ' ');
        const qsizetype equals = pair.indexOf('=');
        const QByteArray name = equals < 0 ? pair : pair.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        fields[QString::fromUtf8(QByteArray::fromPercentEncoding(name))] =
            QString::fromUtf8(QByteArray::fromPercentEncoding(value));
    }
    return fields;
}

FakeHttpResponse FakeHttpResponse::json(int status, const QByteArray& body)
{
    return {status, {{"Content-Type", "application/json"}}, body};
}

FakeHttpResponse FakeHttpResponse::text(int status, const QByteArray& body)
{
    return {status, {{"Content-Type", "text/plain"}}, body};
}

FakeHttpServer::FakeHttpServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    // Port 0 lets the system pick a free port, so several servers can run side by side; url()
    // carries the port chosen.
    if (!m_server->listen(QHostAddress(QHostAddress::LocalHost), 0))
        qFatal("the fake HTTP server cannot listen");
    m_port = m_server->serverPort();
    connect(m_server, &QTcpServer::newConnection, this, &FakeHttpServer::accept);
}

// The flag must be set before joining, since it is what ends a stream whose client keeps reading.
// Destroying a thread that was not joined would terminate the process.
FakeHttpServer::~FakeHttpServer()
{
    *m_stopping = true;
    for (std::thread& stream : m_streams)
        stream.join();
}

QUrl FakeHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
}

void FakeHttpServer::route(const QByteArray& method, const QString& path, Handler handler)
{
    m_routes[{method, path}] = std::move(handler);
}

// Prefixes are tried in the order they were added, for any method, and the first match wins; a
// narrower prefix has to be added before a wider one.
void FakeHttpServer::routeUnder(const QString& prefix, Handler handler)
{
    m_prefixRoutes.emplace_back(prefix, std::move(handler));
}

// Each scripted response serves one request to the path, whatever its method, in the order queued.
// Once they are used up, the routes apply again.
void FakeHttpServer::script(const QString& path, FakeHttpResponse response)
{
    m_scripts[path].push_back(std::move(response));
}

int FakeHttpServer::count(const QString& path) const
{
    int n = 0;
    for (const FakeHttpRequest& request : m_requests)
        n += request.path() == path;
    return n;
}

// Waiting this way keeps the event loop running, which the server needs to receive anything on
// this same thread. Gives false when the time runs out first.
bool FakeHttpServer::waitForCount(const QString& path, int n, int milliseconds) const
{
    return QTest::qWaitFor([&] { return count(path) >= n; }, milliseconds);
}

void FakeHttpServer::releaseHeld()
{
    // The list is taken out before anything is answered, so a change to m_held meanwhile cannot
    // disturb the loop.
    auto held = std::move(m_held);
    m_held.clear();
    for (auto& [socket, response] : held) {
        if (!socket)
            continue;
        response.hold = false;
        answer(socket, std::move(response));
    }
}

// The bytes go out raw, without head or framing, and the responses stay held: releaseHeld() later
// sends each full response after them.
void FakeHttpServer::writeHeld(const QByteArray& bytes)
{
    for (auto& [socket, response] : m_held) {
        if (socket)
            socket->write(bytes);
    }
}

void FakeHttpServer::accept()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        m_buffers[socket] = {};
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        // Deletion is deferred because the socket is still emitting this signal.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.erase(socket);
            socket->deleteLater();
        });
    }
}

void FakeHttpServer::serve(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    // One read can bring several requests, or only part of one. Complete ones are served in turn;
    // a partial one stays in the buffer and is parsed again from its start when more arrives.
    for (;;) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        FakeHttpRequest request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            if (line.left(colon).trimmed().compare("content-length", Qt::CaseInsensitive) == 0)
                length = line.mid(colon + 1).trimmed().toLongLong();
        }
        // The 4 is the blank line's "\r\n\r\n": with the head ending at 200 and a length of 1000,
        // 1204 bytes are needed.
        if (buffer.size() < end + 4 + length) {
            // Room for the whole body at once (up to a cap, whatever the header claims): a
            // 50 MiB upload is not copied again at each doubling of the buffer.
            buffer.reserve(std::min<qsizetype>(end + 4 + length, qsizetype(64) << 20));
            return;
        }
        if (buffer.size() == end + 4 + length) {
            // The usual case, nothing after the body: it is handed over, not copied.
            request.body = std::exchange(buffer, QByteArray());
            request.body.remove(0, end + 4);
        } else {
            request.body = buffer.mid(end + 4, length);
            buffer.remove(0, end + 4 + length);
        }
        // Recording comes before the response is chosen, so count() includes held, dropped and
        // unmatched requests.
        m_requests.append(request);

        FakeHttpResponse response;
        auto scripted = m_scripts.find(request.path());
        if (scripted != m_scripts.end() && !scripted->second.empty()) {
            response = std::move(scripted->second.front());
            scripted->second.pop_front();
        } else if (auto route = m_routes.find({request.method, request.path()}); route != m_routes.end()) {
            response = route->second(request);
        } else {
            response = FakeHttpResponse::text(404, "not found");
            for (const auto& [prefix, handler] : m_prefixRoutes) {
                if (request.path().startsWith(prefix)) {
                    response = handler(request);
                    break;
                }
            }
        }
        if (response.hold) {
            m_held.emplace_back(socket, std::move(response));
            continue;
        }
        answer(socket, std::move(response));
        // Answering may have closed the connection or passed it to a stream. Its buffer is then
        // erased and the reference above dangles, so the loop must not go round again.
        if (!m_buffers.count(socket))
            return;
    }
}

void FakeHttpServer::answer(QTcpSocket* socket, FakeHttpResponse response)
{
    if (response.drop) {
        socket->abort();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    if (response.gzip)
        head += "Content-Encoding: gzip\r\n";
    if (response.endless != FakeHttpResponse::Endless::no) {
        stream(socket, head, response);
        return;
    }
    // Compression comes before the length is written, because Content-Length counts the bytes as
    // sent.
    if (response.gzip)
        response.body = GzipStream().compress(response.body, true);
    if (response.undeclaredLength)
        head += "Connection: close\r\n";
    else
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "\r\n";
    if (response.trickle) {
        socket->write(head);
        // As a child of the socket the timer ends with it. It sends one byte a second, so a
        // 30-byte body takes about 30 seconds; after that the connection stays open.
        auto* drip = new QTimer(socket);
        connect(drip, &QTimer::timeout, socket, [socket, body = response.body, sent = qsizetype(0)]() mutable {
            if (sent < body.size())
                socket->write(body.mid(sent++, 1));
        });
        drip->start(1000);
        return;
    }
    // One write: a head and a body sent apart wait for the client's delayed acknowledgement.
    socket->write(head + response.body);
    // With no length declared, closing is what marks the end of the body. Unlike abort(), this
    // sends the bytes still waiting first.
    if (response.undeclaredLength)
        socket->disconnectFromHost();
}

void FakeHttpServer::stream(QTcpSocket* socket, const QByteArray& head, const FakeHttpResponse& response)
{
    const bool chunked = response.endless == FakeHttpResponse::Endless::chunked;
    const QByteArray fullHead = head + (chunked ? "Transfer-Encoding: chunked\r\n" : "Connection: close\r\n") + "\r\n";
    // An empty piece would send nothing, or a chunk that ends the body, so spaces stand in for it.
    const QByteArray piece = response.body.isEmpty() ? QByteArray(64 * 1024, ' ') : response.body;
    // The thread writes on its own copy of the connection; this side lets go of it.
    const int descriptor = ::dup(int(socket->socketDescriptor()));
    // The signals are cut before abort(), so the handler for a lost connection does not run and
    // its cleanup is done here by hand. The copied descriptor keeps the connection open when the
    // socket closes its own.
    socket->disconnect(this);
    m_buffers.erase(socket);
    socket->abort();
    socket->deleteLater();
    if (descriptor < 0)
        return;
    m_streams.emplace_back(streamEndlessly, descriptor, fullHead, piece, chunked, response.gzip, m_streamed,
                           m_stopping);
}

} // namespace velmo::test

#include "moc_FakeHttpServer.cpp"
