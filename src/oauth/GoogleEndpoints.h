#pragma once

#include <QUrl>

namespace velmo {

// Where the calendar client finds Google. The build's app information names them (Google's
// published https addresses unless a packager or a test chose others).
struct GoogleEndpoints {
    // The OAuth authorisation page opened in the browser.
    QUrl authorization;
    // The OAuth token endpoint.
    QUrl token;
    // The Calendar API root that request paths are appended to.
    QUrl api;
    // Google Calendar's web host and Google's main web host: the only places an event's link
    // may lead the browser to. Empty when the app information names none.
    QUrl calendarWeb;
    QUrl web;

    // Google's own published addresses.
    static GoogleEndpoints published();

    bool operator==(const GoogleEndpoints&) const = default;
};

} // namespace velmo
