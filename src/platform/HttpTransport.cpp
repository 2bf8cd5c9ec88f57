/*
 * Checks a request before any of it leaves, then hands it to a wire that the network module makes
 * for the first request to get that far and that later ones reuse. The wire reports an outcome,
 * and send() turns its failures into HttpTransportError.
 */
#include "HttpTransport.h"

#include "NetworkModule.h"
#include "ServiceAddress.h"
#include "common/HttpFieldValue.h"

#include <QPointer>

#include <algorithm>

namespace velmo {

HttpTransport::HttpTransport(Limits limits, Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_limits(limits)
    , m_scheduler(scheduler)
{}

HttpTransport::~HttpTransport()
{
    cancelAll();
}

void HttpTransport::cancelAll()
{
    // There is no wire until a request has passed the checks in send().
    if (m_wire)
        m_wire->cancelAll();
}

QCoro::Task<HttpResponse> HttpTransport::send(HttpRequest request, std::stop_token stop)
{
    // Neither a redirect nor a configuration may lead Velmo to an unencrypted outside host,
    // a local file or any other scheme.
    if (!isServiceAddress(request.url))
        throw HttpTransportError(HttpTransportError::Kind::refusedAddress, "address refused");
    if (stop.stop_requested())
        throw HttpTransportError(HttpTransportError::Kind::cancelled, "cancelled");
    // Header values come from Google's own answers (tokens, etags): one that could end its
    // line and start another header is refused before anything is sent.
    for (const auto& [name, value] : request.headers) {
        if (!isHeaderName(name) || !isHeaderValue(value))
            throw HttpTransportError(HttpTransportError::Kind::invalidHeader, "invalid header");
    }
    // Made only after the checks, so a refused request does not load the module.
    if (!m_wire) {
        const NetworkModule* module = networkModule();
        if (!module)
            throw HttpTransportError(HttpTransportError::Kind::offline, "the network module is missing");
        m_wire.reset(module->makeHttpWire());
    }

    const qint64 bodyLimit = request.maximumBodySize > 0 ? request.maximumBodySize : m_limits.maximumBodySize;
    // A request can shorten the idle limit but not extend it: with a limit of 30, a timeout of 10
    // gives 10 and 60 gives 30.
    const double idle = request.timeout > 0 ? std::min(request.timeout, m_limits.idleTimeout) : m_limits.idleTimeout;
    // The transport may be destroyed while this coroutine is suspended; this local pointer then
    // turns null, so the code below can tell without touching a member.
    const QPointer<HttpTransport> self(this);
    HttpWireOutcome outcome = co_await m_wire->send(std::move(request),
                                                    {.idleTimeout = m_limits.idleTimeout,
                                                     .totalTimeout = m_limits.totalTimeout,
                                                     .maximumBodySize = bodyLimit},
                                                    idle, m_scheduler, std::move(stop));
    using Failure = HttpWireOutcome::Failure;
    // Tested first, so a transport that went away reports cancelled whatever the outcome holds.
    if (!self || outcome.failure == Failure::cancelled)
        throw HttpTransportError(HttpTransportError::Kind::cancelled, "cancelled");
    if (outcome.failure == Failure::tooLarge)
        throw HttpTransportError(HttpTransportError::Kind::tooLarge, "body too large", outcome.response.status);
    if (outcome.failure == Failure::offline)
        throw HttpTransportError(HttpTransportError::Kind::offline, "no answer");
    co_return std::move(outcome.response);
}

} // namespace velmo

#include "moc_HttpTransport.cpp"
