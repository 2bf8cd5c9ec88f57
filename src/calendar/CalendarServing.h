#pragma once

#include "CalendarEventDraft.h"
#include "GoogleCalendarListItem.h"
#include "GoogleEventResource.h"
#include "common/Date.h"
#include "oauth/GoogleCalendarCredentials.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <stop_token>
#include <vector>

namespace velmo {

// The calendar models' only way to Google: the account and the Calendar API. The calendar
// controller and the reminder controller share one instance; in the isolated workspace they
// get none and skip every calendar operation. Everything runs on the main thread. Failures
// are VelmoCalendarError cases, shown unchanged; `signIn` means the grant is gone and the
// user must connect again, `cancelled` that the account changed while a request was out.
//
// A requested stop ends an operation as `cancelled` and aborts what it has in flight.
class CalendarServing {
public:
    virtual ~CalendarServing() = default;

    // The account as it stands after the last operation.
    // Credentials are held whose refresh token is present and not empty.
    virtual bool isConnected() const = 0;
    // Credentials are held whose client identifier has the installed-app form.
    virtual bool isConfigured() const = 0;
    virtual const std::optional<GoogleCalendarCredentials>& credentials() const = 0;
    // The application's own client, when the app information names a valid one.
    virtual const std::optional<GoogleCalendarCredentials>& defaultCredentials() const = 0;

    // Loads the stored connection (or the application's client when nothing is stored).
    virtual void restore() = 0;
    virtual void configure(const QString& clientID, const QString& secret) = 0;
    // The browser sign-in; afterwards the account is connected.
    virtual QCoro::Task<> signIn() = 0;
    virtual void cancelSignIn() = 0;
    // Forgets the grant but keeps the client configured.
    virtual QCoro::Task<> disconnect() = 0;

    // The calendars the user can read, the primary one first and the rest by name. Always the
    // whole list or a failure, never part of it.
    virtual QCoro::Task<std::vector<GoogleCalendarListItem>> calendars(std::stop_token stop = {}) = 0;
    // The events of a calendar that overlap [from, to], repeating events as single
    // occurrences, without cancelled events. The whole list or a failure.
    virtual QCoro::Task<std::vector<GoogleEventResource>> events(QString calendarID, Date from, Date to,
                                                                 std::stop_token stop = {}) = 0;
    // Creates or changes the draft's event and returns it as Google stored it (new etag).
    virtual QCoro::Task<GoogleEventResource> save(CalendarEventDraft draft, std::stop_token stop = {}) = 0;
    // Deletes the event; one that is already gone counts as deleted.
    virtual QCoro::Task<> deleteEvent(GoogleEventResource event, QString calendarID, std::stop_token stop = {}) = 0;
};

} // namespace velmo
