#include "NoteAITransport.h"

#include "platform/HttpTransport.h"

namespace velmo {

NoteAITransport::NoteAITransport(Scheduler& scheduler, QObject* parent) : QObject(parent), m_scheduler(scheduler) {}

// The connections are children: a request still waiting ends as cancelled when they go.
NoteAITransport::~NoteAITransport() = default;

HttpTransport& NoteAITransport::transportFor(const NoteAIServiceLimits& limits)
{
    for (const Connection& connection : m_connections) {
        if (connection.limits.idleTimeout == limits.idleTimeout && connection.limits.totalTimeout == limits.totalTimeout
            && connection.limits.maximumBodySize == limits.maximumBodySize)
            return *connection.transport;
    }
    auto* transport = new HttpTransport({.idleTimeout = limits.idleTimeout,
                                         .totalTimeout = limits.totalTimeout,
                                         .maximumBodySize = limits.maximumBodySize},
                                        m_scheduler, this);
    m_connections.push_back({limits, transport});
    return *transport;
}

QCoro::Task<NoteAIAnswer> NoteAITransport::post(NoteAIPost request, std::stop_token stop)
{
    // Kept apart from `this`: the transport may be gone when the answer comes back.
    const NoteAIError::Code connectionFailure = request.limits.connectionFailure;
    HttpTransport& transport = transportFor(request.limits);
    HttpRequest wire;
    wire.method = "POST";
    wire.url = std::move(request.url);
    wire.headers = std::move(request.headers);
    wire.body = std::move(request.body);
    std::optional<HttpTransportError::Kind> failure;
    HttpResponse answer;
    try {
        answer = co_await transport.send(std::move(wire), stop);
    } catch (const HttpTransportError& error) {
        failure = error.kind();
    }
    if (failure == HttpTransportError::Kind::cancelled || (!failure && stop.stop_requested()))
        throw NoteAICancelled();
    if (failure == HttpTransportError::Kind::tooLarge)
        throw NoteAIError(NoteAIError::Code::invalidResponse);
    // An address Velmo must not use, a header that is not one clean line, a time-out or no
    // whole answer: the service could not be reached.
    if (failure)
        throw NoteAIError(connectionFailure);
    co_return NoteAIAnswer{answer.status, std::move(answer.body)};
}

} // namespace velmo

#include "moc_NoteAITransport.cpp"
