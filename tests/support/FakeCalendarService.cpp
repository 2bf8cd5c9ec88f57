/*
 * Plays the calendar service from memory: reads answer from the lists a test fills, and writes are
 * recorded without changing those lists, so a saved or deleted event does not alter later reads.
 * Operations that return a task can be held, each group by its own flag; their coroutines then
 * share one queue until release() resumes them. Failures set by the test are looked at after the
 * hold, so a test can still choose the outcome while a call is pending.
 */
#include "FakeCalendarService.h"

namespace velmo::test {

// The closing flag must be set before release(): resumed reads then end as cancelled in gate()
// instead of answering.
FakeCalendarService::~FakeCalendarService()
{
    // Whoever waits finds out now, while the fake still exists to answer.
    m_closing = true;
    release();
}

// Replaces the calendar list with a single calendar, and that calendar's events with this one.
void FakeCalendarService::serveOneEvent(const QString& id, const QString& title, Date start, Date end,
                                        qint64 popupMinutes)
{
    GoogleCalendarListItem primary;
    primary.id = QStringLiteral("primary");
    primary.accessRole = QStringLiteral("owner");
    calendarList = {primary};
    GoogleEventResource event;
    event.id = id;
    event.summary = title;
    event.start = GoogleEventDate{std::nullopt, start.iso8601(), std::nullopt};
    event.end = GoogleEventDate{std::nullopt, end.iso8601(), std::nullopt};
    event.reminders =
        GoogleEventReminders{false, std::vector<GoogleReminderRule>{{QStringLiteral("popup"), popupMinutes}}};
    eventsByCalendar[primary.id] = {event};
}

void FakeCalendarService::release()
{
    // The queue is emptied before anything resumes, because a resumed coroutine may hold again and
    // append to it during the loop. Such a newcomer waits for the next release().
    const auto resuming = std::move(m_held);
    m_held.clear();
    for (std::coroutine_handle<> handle : resuming)
        handle.resume();
}

// Failed attempts count too, since the counter moves before the throw.
void FakeCalendarService::restore()
{
    ++restores;
    if (restoreFailure)
        throw VelmoCalendarError(*restoreFailure);
}

// On failure the earlier credentials and the configured flag stay untouched.
void FakeCalendarService::configure(const QString& clientID, const QString& secret)
{
    if (configureFailure)
        throw VelmoCalendarError(*configureFailure);
    heldCredentials = GoogleCalendarCredentials{clientID, secret, std::nullopt};
    configured = true;
}

QCoro::Task<> FakeCalendarService::wait(bool hold)
{
    if (hold)
        co_await Hold{m_held};
}

QCoro::Task<> FakeCalendarService::signIn()
{
    // Counted before the hold, so a test can see that a sign-in has begun while `connected` is
    // still false.
    ++signIns;
    co_await wait(holdAccount);
    if (signInFailure)
        throw VelmoCalendarError(*signInFailure);
    connected = true;
    co_return;
}

QCoro::Task<> FakeCalendarService::disconnect()
{
    ++disconnects;
    co_await wait(holdAccount);
    if (disconnectFailure)
        throw VelmoCalendarError(*disconnectFailure);
    connected = false;
    co_return;
}

// The stop request is checked after the hold, so a read cancelled while it was held still throws
// once released.
QCoro::Task<> FakeCalendarService::gate(std::stop_token stop)
{
    if (holdReads)
        co_await Hold{m_held};
    if (m_closing || stop.stop_requested())
        throw VelmoCalendarError(Code::cancelled);
}

QCoro::Task<std::vector<GoogleCalendarListItem>> FakeCalendarService::calendars(std::stop_token stop)
{
    reads.append(QStringLiteral("calendars"));
    co_await gate(stop);
    if (calendarsFailure)
        throw VelmoCalendarError(*calendarsFailure);
    // A copy: co_return of a named value moves from it.
    co_return std::vector<GoogleCalendarListItem>(calendarList);
}

QCoro::Task<std::vector<GoogleEventResource>> FakeCalendarService::events(QString calendarID, Date from, Date to,
                                                                          std::stop_token stop)
{
    // Logged before the gate, so held and failing reads appear too. The range is in whole seconds:
    // the first day of 1970 in UTC on "primary" gives "events primary 0 86400".
    reads.append(QStringLiteral("events %1 %2 %3")
                     .arg(calendarID)
                     .arg(qint64(from.secondsSince1970()))
                     .arg(qint64(to.secondsSince1970())));
    co_await gate(stop);
    if (const auto failure = eventsFailures.find(calendarID); failure != eventsFailures.end())
        throw VelmoCalendarError(failure->second);
    const auto found = eventsByCalendar.find(calendarID);
    co_return found == eventsByCalendar.end() ? std::vector<GoogleEventResource>()
                                              : std::vector<GoogleEventResource>(found->second);
}

// The order matters: an invalid draft throws its own error even when a save failure is set, and
// only a draft that passes both checks is recorded.
QCoro::Task<GoogleEventResource> FakeCalendarService::save(CalendarEventDraft draft, std::stop_token)
{
    co_await wait(holdWrites);
    if (const auto invalid = draft.validationError())
        throw *invalid;
    if (saveFailure)
        throw VelmoCalendarError(*saveFailure);
    savedDrafts.push_back(draft);
    // An edit starts from a copy of the original event, so its id and whatever is not overwritten
    // below survive; a new event gets the draft's creation id.
    GoogleEventResource saved;
    saved.id = draft.creationID();
    if (draft.original())
        saved = *draft.original();
    saved.summary = draft.title.trimmed();
    saved.location = draft.location;
    saved.description = draft.notes;
    // The dates as the request body carries them.
    const Json body = draft.payload();
    saved.start = readGoogleEventDate(body.at("start"));
    saved.end = readGoogleEventDate(body.at("end"));
    // The draft is already in the list, so the first save yields "saved-1", quotes included, and
    // the next "saved-2".
    saved.etag = QStringLiteral("\"saved-%1\"").arg(savedDrafts.size());
    co_return saved;
}

QCoro::Task<> FakeCalendarService::deleteEvent(GoogleEventResource event, QString calendarID, std::stop_token)
{
    co_await wait(holdWrites);
    if (deleteFailure)
        throw VelmoCalendarError(*deleteFailure);
    deletedEvents.emplace_back(std::move(event), std::move(calendarID));
    co_return;
}

} // namespace velmo::test
