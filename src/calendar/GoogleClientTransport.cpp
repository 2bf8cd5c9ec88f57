/*
 * Carries the calendar client's requests over one HttpTransport and turns its failures into
 * VelmoCalendarError. send() hands back an answer of any status; the caller first deals with the
 * statuses that mean something special to it, then passes the rest to check().
 */
#include "GoogleClientTransport.h"

#include "VelmoCalendarError.h"

namespace velmo {

namespace {

using Code = VelmoCalendarError::Code;

} // namespace

GoogleClientTransport::GoogleClientTransport(Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_transport(new HttpTransport({idleTimeout, totalTimeout, maximumBodySize}, scheduler, this))
{}

void GoogleClientTransport::cancelAll()
{
    m_transport->cancelAll();
}

QCoro::Task<GoogleHttpResponse> GoogleClientTransport::send(GoogleHttpRequest request, std::stop_token stop)
{
    using Kind = HttpTransportError::Kind;
    // The transport may go away while the request waits; it ends the request as cancelled.
    try {
        // The co_await has to stay inside the try, because the transport's error surfaces only
        // when its task is awaited.
        co_return co_await m_transport->send(std::move(request), stop);
    } catch (const HttpTransportError& error) {
        switch (error.kind()) {
        case Kind::refusedAddress: throw VelmoCalendarError(Code::unavailable);
        case Kind::cancelled: throw VelmoCalendarError(Code::cancelled);
        case Kind::offline: throw VelmoCalendarError(Code::offline);
        // Header values come from Google's own answers (tokens, etags).
        case Kind::invalidHeader:
        case Kind::tooLarge: throw VelmoCalendarError(Code::invalidResponse);
        }
        // A kind without a case of its own leaves the switch and counts as offline.
        throw VelmoCalendarError(Code::offline);
    }
}

void GoogleClientTransport::check(int status)
{
    if (status >= 200 && status <= 299)
        return;
    // Redirects are not followed, so a 302 arrives here and ends as unavailable.
    switch (status) {
    case 401: throw VelmoCalendarError(Code::signIn);
    case 403: throw VelmoCalendarError(Code::permission);
    case 404:
    case 410: throw VelmoCalendarError(Code::removed);
    case 409:
    case 412: throw VelmoCalendarError(Code::conflict);
    case 429: throw VelmoCalendarError(Code::rateLimit);
    default: throw VelmoCalendarError(Code::unavailable);
    }
}

} // namespace velmo

#include "moc_GoogleClientTransport.cpp"
