#include "GoogleOAuthLoopback.h"

#include "GoogleOAuth.h"

#include "platform/NetworkModule.h"

#include <QCoroSignal>
#include <QStringDecoder>

#include <algorithm>

#include <sys/socket.h>

namespace velmo {

namespace {

using Code = OAuthError::Code;

// The two answers, byte for byte. No script, no outside resource, nothing cached.
QByteArray answer(bool accepted)
{
    const QByteArray body =
        accepted ? QByteArrayLiteral("<!doctype html><title>Velmo</title><p>You can return to Velmo now.</p>")
                 : QByteArrayLiteral("Invalid callback.");
    return (accepted ? QByteArrayLiteral("HTTP/1.1 200 OK\r\n") : QByteArrayLiteral("HTTP/1.1 400 Bad Request\r\n"))
           + "Content-Type: text/html; charset=utf-8\r\n" + "Content-Length: " + QByteArray::number(body.size())
           + "\r\n" + "Cache-Control: no-store\r\n" + "Content-Security-Policy: default-src 'none'\r\n"
           + "Connection: close\r\n" + "\r\n" + body;
}

// The request's text once it is whole: valid UTF-8 that holds the empty line.
std::optional<QString> completeRequest(const QByteArray& bytes)
{
    if (!bytes.contains("\r\n\r\n"))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

GoogleOAuthLoopback::GoogleOAuthLoopback(QString state, Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_state(std::move(state))
{}

GoogleOAuthLoopback::~GoogleOAuthLoopback()
{
    finish(OAuthError(Code::cancelled));
    // The connection kept to finish sending its answer goes with the receiver.
    std::vector<quint64> open;
    for (const auto& [id, connection] : m_connections)
        open.push_back(id);
    for (quint64 id : open)
        close(id);
}

QUrl GoogleOAuthLoopback::start(double timeoutSeconds)
{
    if (m_result) {
        if (const auto* error = std::get_if<OAuthError>(&*m_result))
            throw *error;
        throw OAuthError(Code::unavailable);
    }
    if (!m_listener) {
        const NetworkModule* network = networkModule();
        if (!network)
            throw OAuthError(Code::unavailable);
        LoopbackListener* listener = network->makeLoopbackListener();
        // The IPv4 loopback only: nothing on the network can reach the receiver.
        if (!listener->listen()) {
            listener->dispose();
            throw OAuthError(Code::unavailable);
        }
        m_listener = listener;
        m_port = listener->port();
        listener->newConnection = [this] { accept(); };
        listener->acceptError = [this] { finish(OAuthError(Code::unavailable)); };
        m_timeout =
            m_scheduler.after(std::max(timeoutSeconds, shortestTimeout), [this] { finish(OAuthError(Code::timeout)); });
    }
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port));
}

QCoro::Task<QString> GoogleOAuthLoopback::code()
{
    if (!m_result)
        co_await qCoro(this, &GoogleOAuthLoopback::finished);
    if (const auto* error = std::get_if<OAuthError>(&*m_result))
        throw *error;
    // A copy: co_return of a named value moves from it, and the result is asked for again.
    co_return QString(std::get<QString>(*m_result));
}

void GoogleOAuthLoopback::finish(const Outcome& outcome, std::optional<quint64> keeping)
{
    if (m_result)
        return;
    m_result = outcome;
    m_timeout.cancel();
    if (m_listener) {
        m_listener->dispose();
        m_listener = nullptr;
    }
    std::vector<quint64> closing;
    for (const auto& [id, connection] : m_connections) {
        if (id != keeping)
            closing.push_back(id);
    }
    for (quint64 id : closing)
        close(id);
    Q_EMIT finished();
}

void GoogleOAuthLoopback::accept()
{
    // Never hold more than one byte past the limit of a request.
    while (LoopbackSocket* socket = m_listener ? m_listener->nextPendingConnection(maximumRequestSize + 1) : nullptr) {
        if (!m_result && int(m_connections.size()) >= maximumConnections)
            makeRoom();
        if (m_result || int(m_connections.size()) >= maximumConnections) {
            socket->dispose();
            continue;
        }
        const quint64 id = m_nextConnection++;
        Connection connection;
        connection.socket = socket;
        // Bounds the whole life of the connection, the sending of an answer included.
        connection.lifetime = m_scheduler.after(connectionLifetime, [this, id] { close(id); });
        m_connections.emplace(id, std::move(connection));
        socket->readyRead = [this, id] { read(id); };
        // The peer going away after its answer was sent is the normal end.
        socket->closed = [this, id] { close(id); };
        takeWaitingBytes(id);
    }
}

void GoogleOAuthLoopback::takeWaitingBytes(quint64 id)
{
    const auto found = m_connections.find(id);
    if (found == m_connections.end() || found->second.answered)
        return;
    LoopbackSocket* socket = found->second.socket;
    if (socket->bytesAvailable() > 0) {
        read(id);
        return;
    }
    // While connections keep arriving, the listener accepts them in one long run and the
    // sockets' own notifications wait: bytes known to be there are read now (so the read
    // cannot time out), and the browser's request is answered in the middle of a flood.
    char byte = 0;
    if (::recv(socket->descriptor(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 1)
        socket->takeWaiting();
}

void GoogleOAuthLoopback::makeRoom()
{
    std::vector<quint64> ids;
    ids.reserve(m_connections.size());
    for (const auto& [id, connection] : m_connections)
        ids.push_back(id);
    // Identifiers grow with every connection: the oldest go first.
    std::sort(ids.begin(), ids.end());
    for (quint64 id : ids) {
        // Reading may answer the connection, close it or end the wait altogether.
        takeWaitingBytes(id);
        if (m_result || int(m_connections.size()) < maximumConnections)
            return;
        const auto found = m_connections.find(id);
        if (found != m_connections.end() && !hasBegunCallback(found->second))
            close(id);
    }
}

bool GoogleOAuthLoopback::hasBegunCallback(const Connection& connection) const
{
    if (connection.answered)
        return false;
    // What the peer has sent so far, read by us or not: bytes that arrived since the last turn
    // of the event loop count too (the browser's request may be among them), looked at and
    // left in place for the next read.
    QByteArray sent = connection.buffer + connection.socket->peek(connection.socket->bytesAvailable());
    if (!sent.contains("\r\n") && sent.size() < maximumRequestSize) {
        QByteArray waiting(maximumRequestSize - sent.size(), Qt::Uninitialized);
        const ssize_t size =
            ::recv(connection.socket->descriptor(), waiting.data(), size_t(waiting.size()), MSG_PEEK | MSG_DONTWAIT);
        if (size > 0)
            sent += waiting.left(size);
    }
    const qsizetype end = sent.indexOf("\r\n");
    return end >= 0 && GoogleOAuth::isCallbackRequestLine(QString::fromUtf8(sent.left(end)), m_port, m_state);
}

void GoogleOAuthLoopback::read(quint64 id)
{
    const auto found = m_connections.find(id);
    if (found == m_connections.end())
        return;
    Connection& connection = found->second;
    if (connection.answered)
        return;
    connection.buffer += connection.socket->read(maximumRequestSize + 1 - connection.buffer.size());
    if (connection.buffer.size() > maximumRequestSize) {
        close(id);
        return;
    }
    const std::optional<QString> request = completeRequest(connection.buffer);
    if (!request)
        return;
    std::optional<QString> code;
    std::optional<OAuthError> declined;
    try {
        code = GoogleOAuth::callbackCode(*request, m_port, m_state);
    } catch (const OAuthError& error) {
        declined = error;
    }
    if (code) {
        respond(id, true);
        finish(*code, id);
    } else if (declined) {
        respond(id, true);
        finish(*declined, id);
    } else {
        respond(id, false);
    }
}

void GoogleOAuthLoopback::respond(quint64 id, bool accepted)
{
    Connection& connection = m_connections.at(id);
    connection.answered = true;
    connection.socket->write(answer(accepted));
    // Closes once the answer has been sent; the disconnection then removes the entry.
    connection.socket->disconnectFromHost();
}

void GoogleOAuthLoopback::close(quint64 id)
{
    const auto found = m_connections.find(id);
    if (found == m_connections.end())
        return;
    LoopbackSocket* socket = found->second.socket;
    m_connections.erase(found);
    socket->dispose();
}

} // namespace velmo

#include "moc_GoogleOAuthLoopback.cpp"
