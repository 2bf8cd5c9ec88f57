#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <utility>

class QTcpServer;
class QTcpSocket;

namespace velmo::test {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// A request as the fake server received it.
struct FakeHttpRequest {
    QByteArray method;
    QByteArray target;
    HeaderList headers;
    QByteArray body;

    QString path() const { return QUrl(QString::fromLatin1(target)).path(); }
    // The path as sent, percent-encoding and all.
    QByteArray encodedPath() const
    {
        return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    }
    // The query as sent (without "?"); empty when there is none.
    QByteArray encodedQuery() const
    {
        return target.indexOf('?') < 0 ? QByteArray() : target.mid(target.indexOf('?') + 1);
    }
    QUrlQuery query() const { return QUrlQuery(QUrl(QString::fromLatin1(target))); }
    // The first header of that name (any case); empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // The body read as a form, the way a server does: "+" is a space, %XX a byte.
    std::map<QString, QString> form() const;
};

// What the fake answers.
struct FakeHttpResponse {
    int status = 200;
    HeaderList headers;
    QByteArray body;
    // Kept unanswered until releaseHeld().
    bool hold = false;
    // Closes the connection without any answer.
    bool drop = false;
    // Sends no Content-Length and ends the body by closing the connection.
    bool undeclaredLength = false;
    // Sends the body compressed with gzip (Content-Encoding: gzip).
    bool gzip = false;
    // A body that never ends, as a hostile or broken server sends it: `body` (spaces when it is
    // empty) over and over, chunked or without a length, from a thread of its own as fast as the
    // client takes it, until the client hangs up.
    enum class Endless { no, chunked, closeDelimited };
    Endless endless = Endless::no;
    // Sends the head (with the body's length) at once, then the body one byte a second: a
    // server that answers but never gets anywhere, which no time-out without progress ends.
    bool trickle = false;

    static FakeHttpResponse json(int status, const QByteArray& body);
    static FakeHttpResponse text(int status, const QByteArray& body);
};

// A small scriptable HTTP/1.1 server on 127.0.0.1 for tests: real sockets, answers chosen per
// method and path (a queue of scripted answers first, then the route's handler, else 404),
// and a log of every request. Keeps connections alive as a browser-like client expects.
class FakeHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<FakeHttpResponse(const FakeHttpRequest&)>;

    explicit FakeHttpServer(QObject* parent = nullptr);
    ~FakeHttpServer() override;

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by `path`.
    QUrl url(const QString& path) const;

    // The handler answering `method` on `path` (the query is not part of the match).
    void route(const QByteArray& method, const QString& path, Handler handler);
    // The handler answering any method on every path under `prefix` that has no route of its own.
    void routeUnder(const QString& prefix, Handler handler);
    // Answers the next request to `path` with `response`, before any handler; queued in order.
    void script(const QString& path, FakeHttpResponse response);

    const QList<FakeHttpRequest>& requests() const { return m_requests; }
    int count(const QString& path) const;
    // Waits (running the event loop) until `path` has been requested `n` times.
    bool waitForCount(const QString& path, int n, int milliseconds = 5000) const;

    // Bytes sent so far by the endless answers, headers included.
    qint64 streamedBytes() const { return m_streamed->load(); }

    int heldCount() const { return int(m_held.size()); }
    // Sends every held answer, as it was scripted but without the hold.
    void releaseHeld();
    // Writes raw bytes to every connection with a held answer (a slow server, byte by byte).
    void writeHeld(const QByteArray& bytes);

private:
    void accept();
    void serve(QTcpSocket* socket);
    void answer(QTcpSocket* socket, FakeHttpResponse response);
    void stream(QTcpSocket* socket, const QByteArray& head, const FakeHttpResponse& response);

    QTcpServer* m_server;
    quint16 m_port = 0;
    std::map<QTcpSocket*, QByteArray> m_buffers;
    std::map<std::pair<QByteArray, QString>, Handler> m_routes;
    std::vector<std::pair<QString, Handler>> m_prefixRoutes;
    std::map<QString, std::deque<FakeHttpResponse>> m_scripts;
    QList<FakeHttpRequest> m_requests;
    std::vector<std::pair<QPointer<QTcpSocket>, FakeHttpResponse>> m_held;
    std::shared_ptr<std::atomic<qint64>> m_streamed = std::make_shared<std::atomic<qint64>>(0);
    std::shared_ptr<std::atomic<bool>> m_stopping = std::make_shared<std::atomic<bool>>(false);
    std::vector<std::thread> m_streams;
};

} // namespace velmo::test
