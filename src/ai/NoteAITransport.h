#pragma once

#include "NoteAIError.h"
#include "platform/Scheduler.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QUrl>

#include <stop_token>
#include <utility>
#include <vector>

namespace velmo {

class HttpTransport;

// How long a service may take, how much it may answer and what the user reads when it cannot
// be reached.
struct NoteAIServiceLimits {
    // Seconds without progress, and seconds in all, before a request is given up.
    double idleTimeout = 0;
    double totalTimeout = 0;
    // The largest answer read; one byte more ends the transfer.
    qint64 maximumBodySize = 0;
    NoteAIError::Code connectionFailure = NoteAIError::Code::connection;
};

// One POST of a drafting request.
struct NoteAIPost {
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    NoteAIServiceLimits limits;
};

// The answer: any status (a redirect is never followed, so a 3xx arrives here too) and the
// whole body.
struct NoteAIAnswer {
    int status = 0;
    QByteArray body;
};

// The AI generators' connection, on the shared HttpTransport: nothing is kept between requests
// (no cache, no cookies), a redirect is never followed, plain http goes only to the loopback
// addresses, and the answer is capped while it streams in. The transport's failures become
// the AI's own errors.
class NoteAITransport final : public QObject {
    Q_OBJECT
public:
    explicit NoteAITransport(Scheduler& scheduler = Scheduler::main(), QObject* parent = nullptr);
    ~NoteAITransport() override;

    // Throws NoteAIError: the limits' connectionFailure when no whole answer came back (a
    // time-out, or an address Velmo must not use, included), invalidResponse for an answer
    // over the limit; NoteAICancelled once `stop` is requested.
    QCoro::Task<NoteAIAnswer> post(NoteAIPost request, std::stop_token stop = {});

private:
    // The connection for a service's limits; each generator always asks with the same ones.
    HttpTransport& transportFor(const NoteAIServiceLimits& limits);

    Scheduler& m_scheduler;
    struct Connection {
        NoteAIServiceLimits limits;
        HttpTransport* transport;
    };
    std::vector<Connection> m_connections;
};

} // namespace velmo
