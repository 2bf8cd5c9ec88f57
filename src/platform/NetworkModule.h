#pragma once

#include "HttpExchange.h"
#include "Scheduler.h"

#include <QByteArray>
#include <QCoroTask>

#include <functional>
#include <memory>
#include <stop_token>

namespace velmo {

// Qt Network, and what it brings with it (the proxy resolver, Kerberos and GSSAPI), is the
// largest part of what the dynamic loader does at start-up, yet most runs never reach an outside
// service: the calendar signed out and no cloud account. So everything that touches the network
// lives in a module of its own, opened the first time a request is sent or a sign-in listens,
// and the rest of the program reaches it only through these interfaces. They hold no Qt Network
// type, and nothing thrown crosses them: the module answers with outcomes.

// The answer to one request, or why there is none.
struct HttpWireOutcome {
    enum class Failure { none, cancelled, offline, tooLarge };
    Failure failure = Failure::none;
    HttpResponse response;
};

struct HttpWireLimits {
    double idleTimeout = 30;
    double totalTimeout = 45;
    qint64 maximumBodySize = 16'000'000;
};

// One client's connection. The request has been checked (address, headers) by the caller.
class HttpWire {
public:
    virtual ~HttpWire() = default;
    // `idle` is the request's own idle limit, already bounded by the transport's.
    virtual QCoro::Task<HttpWireOutcome> send(HttpRequest request, HttpWireLimits limits, double idle,
                                              Scheduler& scheduler, std::stop_token stop) = 0;
    virtual void cancelAll() = 0;
};

// One accepted connection to a loopback listener. It is never deleted by its user: dispose()
// lets it go once control is back in the event loop (its user may be inside one of its calls).
class LoopbackSocket {
public:
    // Bytes arrived; the peer went away or the connection failed.
    std::function<void()> readyRead;
    std::function<void()> closed;

    virtual qint64 bytesAvailable() const = 0;
    virtual QByteArray read(qint64 maximum) = 0;
    virtual QByteArray peek(qint64 maximum) = 0;
    virtual int descriptor() const = 0;
    // Takes in what the system already holds for the connection, without waiting.
    virtual void takeWaiting() = 0;
    virtual void write(const QByteArray& bytes) = 0;
    // Closes once what was written has been sent.
    virtual void disconnectFromHost() = 0;
    // Drops the connection at once and forgets the callbacks.
    virtual void dispose() = 0;

protected:
    ~LoopbackSocket() = default;
};

// A TCP listener on the IPv4 loopback address, on a port the system chooses.
class LoopbackListener {
public:
    std::function<void()> newConnection;
    std::function<void()> acceptError;

    virtual bool listen() = 0;
    virtual quint16 port() const = 0;
    // The next accepted connection, reading at most `readBufferSize` bytes ahead; null when
    // none waits.
    virtual LoopbackSocket* nextPendingConnection(qint64 readBufferSize) = 0;
    // Stops listening and forgets the callbacks; the object goes with the next event-loop turn.
    virtual void dispose() = 0;

protected:
    ~LoopbackListener() = default;
};

// What the module gives. Its entry point is `velmo_network_module`.
struct NetworkModule {
    HttpWire* (*makeHttpWire)();
    LoopbackListener* (*makeLoopbackListener)();
};

// Opens the module the first time and returns it; null when it cannot be loaded, with the
// reason in `error` when given.
const NetworkModule* networkModule(std::string* error = nullptr);

// Whether the module has been opened in this run (for checks that start-up does not).
bool isNetworkModuleLoaded();

} // namespace velmo
