#pragma once

#include "GoogleHttpRequest.h"
#include "platform/HttpTransport.h"

#include <QCoroTask>
#include <QObject>

#include <stop_token>

namespace velmo {

// The calendar client's own connection to Google, an HttpTransport with Google's limits.
// Nothing of the user's calendar is kept: no cache, no cookies, and a redirect is never
// followed. Every failure leaves as a VelmoCalendarError.
class GoogleClientTransport final : public QObject {
    Q_OBJECT
public:
    // Seconds without any progress, and seconds in all, before a request is given up.
    static constexpr double idleTimeout = 30;
    static constexpr double totalTimeout = 45;
    // The largest body accepted; one byte more aborts the transfer.
    static constexpr qint64 maximumBodySize = 16'000'000;

    explicit GoogleClientTransport(Scheduler& scheduler = Scheduler::main(), QObject* parent = nullptr);

    // Sends the request and returns Google's answer, whatever its status. Throws
    // VelmoCalendarError: offline when it could not be sent or answered (a time-out
    // included), cancelled when `stop` was requested or the transport goes away,
    // invalidResponse for a body over the limit or a header that is not a single clean line
    // (the values come from Google's answers), unavailable for an address Velmo must not use.
    QCoro::Task<GoogleHttpResponse> send(GoogleHttpRequest request, std::stop_token stop = {});

    // Ends every request in flight as cancelled.
    void cancelAll();

    // Statuses that a caller does not treat itself: 2xx pass, the rest throw their
    // VelmoCalendarError (401 signIn, 403 permission, 404/410 removed, 409/412 conflict,
    // 429 rateLimit, anything else unavailable).
    static void check(int status);

private:
    HttpTransport* m_transport;
};

} // namespace velmo
