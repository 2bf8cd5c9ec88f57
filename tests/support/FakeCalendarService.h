#pragma once

#include "calendar/CalendarServing.h"
#include "calendar/VelmoCalendarError.h"

#include <QStringList>

#include <coroutine>
#include <map>
#include <optional>
#include <vector>

namespace velmo::test {

// A calendar service for the calendar models' tests: an account that is what the test says,
// reads that answer from the lists the test fills (as given: no filtering, no sorting), and
// failures chosen per call. Reads can be held until release(), so that a test can overtake a
// load in flight; a held read whose stop was requested ends as cancelled.
class FakeCalendarService final : public CalendarServing {
public:
    using Code = VelmoCalendarError::Code;

    // Held reads end as cancelled.
    ~FakeCalendarService() override;

    // ---- The account
    bool connected = true;
    bool configured = true;
    std::optional<GoogleCalendarCredentials> heldCredentials;
    std::optional<GoogleCalendarCredentials> heldDefaults;
    // restore(), signIn() and disconnect() throw these when set.
    std::optional<Code> restoreFailure;
    std::optional<Code> signInFailure;
    std::optional<Code> disconnectFailure;
    // configure() throws this when set, and otherwise keeps the client as given.
    std::optional<Code> configureFailure;
    int restores = 0;
    int signIns = 0;
    int cancelledSignIns = 0;
    int disconnects = 0;
    // signIn() and disconnect() wait for release() while set.
    bool holdAccount = false;

    // ---- Reads
    std::vector<GoogleCalendarListItem> calendarList;
    std::optional<Code> calendarsFailure;
    std::map<QString, std::vector<GoogleEventResource>> eventsByCalendar;
    std::map<QString, Code> eventsFailures;
    // Reads wait for release() while set.
    bool holdReads = false;
    // Every read in order: "calendars", or "events <calendar id> <from> <to>" with the dates
    // as seconds since 1970.
    QStringList reads;

    // Serves one owned calendar, "primary", holding one timed event with a single pop-up
    // reminder `popupMinutes` before its start.
    void serveOneEvent(const QString& id, const QString& title, Date start, Date end, qint64 popupMinutes);

    int heldCount() const { return int(m_held.size()); }
    // Lets every held read go on (each answers from the lists as they are then).
    void release();

    // ---- Writes
    std::vector<CalendarEventDraft> savedDrafts;
    std::optional<Code> saveFailure;
    std::vector<std::pair<GoogleEventResource, QString>> deletedEvents;
    std::optional<Code> deleteFailure;
    // save() and deleteEvent() wait for release() while set.
    bool holdWrites = false;

    bool isConnected() const override { return connected; }
    bool isConfigured() const override { return configured; }
    const std::optional<GoogleCalendarCredentials>& credentials() const override { return heldCredentials; }
    const std::optional<GoogleCalendarCredentials>& defaultCredentials() const override { return heldDefaults; }

    void restore() override;
    void configure(const QString& clientID, const QString& secret) override;
    QCoro::Task<> signIn() override;
    void cancelSignIn() override { ++cancelledSignIns; }
    QCoro::Task<> disconnect() override;

    QCoro::Task<std::vector<GoogleCalendarListItem>> calendars(std::stop_token stop = {}) override;
    QCoro::Task<std::vector<GoogleEventResource>> events(QString calendarID, Date from, Date to,
                                                         std::stop_token stop = {}) override;
    QCoro::Task<GoogleEventResource> save(CalendarEventDraft draft, std::stop_token stop = {}) override;
    QCoro::Task<> deleteEvent(GoogleEventResource event, QString calendarID, std::stop_token stop = {}) override;

private:
    struct Hold {
        std::vector<std::coroutine_handle<>>& held;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { held.push_back(handle); }
        void await_resume() const noexcept {}
    };
    // Holds the read when asked to, then ends it as cancelled when it was stopped.
    QCoro::Task<> gate(std::stop_token stop);
    // Holds a sign-in, disconnection or write when `hold` is set.
    QCoro::Task<> wait(bool hold);

    std::vector<std::coroutine_handle<>> m_held;
    bool m_closing = false;
};

} // namespace velmo::test
