#pragma once

#include "HttpExchange.h"
#include "Scheduler.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <stdexcept>
#include <stop_token>

namespace velmo {

class HttpWire;

// Why an exchange produced no answer. Each client turns the kinds into its own errors.
class HttpTransportError : public std::runtime_error {
public:
    enum class Kind {
        // The address is not one Velmo may use (see isServiceAddress).
        refusedAddress,
        // A request header that is not a single clean line; nothing was sent.
        invalidHeader,
        // The stop token was requested, cancelAll() ran or the transport went away.
        cancelled,
        // Not sent, no whole answer, or a time-out.
        offline,
        // The body would pass the transport's limit; the transfer was aborted.
        tooLarge,
    };

    HttpTransportError(Kind kind, const char* reason, int status = 0)
        : std::runtime_error(reason)
        , m_kind(kind)
        , m_status(status)
    {}
    Kind kind() const { return m_kind; }
    // The answer's HTTP status when one had arrived (a body too large still has one), else 0.
    int status() const { return m_status; }

private:
    Kind m_kind;
    int m_status;
};

// One client's own connection to an outside service. Nothing is kept between requests: no
// cache, no cookies (a Set-Cookie is dropped, no Cookie is ever sent), and a redirect is never
// followed (the 3xx itself is the answer). Plain http is refused except to the loopback
// addresses. Qt Network is loaded with the first request, not with the program.
class HttpTransport final : public QObject {
    Q_OBJECT
public:
    struct Limits {
        // Seconds without any progress, and seconds in all, before a request is given up.
        double idleTimeout = 30;
        double totalTimeout = 45;
        // The largest body accepted; one byte more aborts the transfer, while it streams in.
        qint64 maximumBodySize = 16'000'000;
    };

    explicit HttpTransport(Limits limits, Scheduler& scheduler = Scheduler::main(), QObject* parent = nullptr);
    // Requests still in flight end as cancelled.
    ~HttpTransport() override;

    const Limits& limits() const { return m_limits; }

    // Sends the request and returns the answer, whatever its status. Throws
    // HttpTransportError.
    QCoro::Task<HttpResponse> send(HttpRequest request, std::stop_token stop = {});

    // Ends every request in flight as cancelled.
    void cancelAll();

private:
    Limits m_limits;
    Scheduler& m_scheduler;
    std::unique_ptr<HttpWire> m_wire;
};

} // namespace velmo
