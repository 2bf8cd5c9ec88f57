// Loading the chosen calendar's events, choosing calendars, days and months, and the day
// index behind the month view's marks and the agenda.
#include "CalendarController.h"

#include "CalendarDates.h"
#include "CalendarServing.h"
#include "common/AsyncOutcome.h"
#include "platform/Clock.h"
#include "store/AppStore.h"

#include <QPointer>

#include <algorithm>

namespace velmo {

namespace {

// Whether [start, end) overlaps the day [day, next): a zero-length event inside the day does,
// an event that ends at the day's midnight or starts at the next one does not.
bool overlaps(const CalendarController::Interval& interval, Date day, Date next)
{
    // An event from 10:00 to 10:00 passes through the second half. One from 22:00 to the day's
    // midnight fails both. A zero-length event exactly at midnight belongs to the new day only,
    // since its start is not before the old day's next.
    return interval.start < next && (interval.end > day || (interval.end == interval.start && interval.start >= day));
}

} // namespace

void CalendarController::reload()
{
    if (!m_connected || !m_service)
        return;
    // The stop asks the old load to end early, and the new generation makes a late answer from it
    // count for nothing. A stopped source cannot be reset, hence the fresh one.
    m_loadStop.request_stop();
    m_loadStop = std::stop_source();
    const quint64 generation = ++m_loadGeneration;
    setIsLoading(true);
    // The six weeks the month view shows.
    const CalendarDates::Calendar calendar = CalendarDates::calendar();
    const std::vector<Date> grid = calendar.monthDays(m_selectedDate);
    const Date from = grid.front();
    // The end is exclusive. With weeks starting on Monday, May 2024 shows 29 April to 9 June, so
    // the range ends at the start of 10 June.
    const Date to = calendar.addingDays(grid.back(), 1);
    // Runs on its own; it checks the generation after every wait.
    startDetached(runLoad(generation, from, to, m_loadStop.get_token()), this,
                  [this, generation](std::exception_ptr error) {
                      // A failure of a replaced load must not switch off the loading flag of its
                      // successor.
                      if (m_loadGeneration != generation)
                          return;
                      setIsLoading(false);
                      handleFailure(error);
                  });
}

void CalendarController::dropLoad()
{
    // Makes the running load outdated, so it returns without touching any state. That is why the
    // loading flag must be lowered here.
    ++m_loadGeneration;
    m_loadStop.request_stop();
    m_loadStop = std::stop_source();
    setIsLoading(false);
}

void CalendarController::cancelLoad()
{
    dropLoad();
}

QCoro::Task<> CalendarController::runLoad(quint64 generation, Date from, Date to, std::stop_token stop)
{
    const QPointer<CalendarController> self(this);
    CalendarServing* const service = m_service;
    // self is tested first, since reading m_loadGeneration needs a living controller.
    const auto current = [&] { return self && m_loadGeneration == generation && !stop.stop_requested(); };

    Outcome<std::vector<GoogleCalendarListItem>> calendars = co_await awaitOutcome(service->calendars(stop));
    if (!current())
        co_return;
    if (!calendars) {
        setIsLoading(false);
        handleFailure(calendars.error());
        co_return;
    }

    setCalendars(std::move(calendars.value()));
    // If the saved choice is gone from the account, the first listed calendar replaces it and is
    // stored. An empty list gives an empty id, which ends the load below.
    const bool stillListed = std::any_of(m_calendars.begin(), m_calendars.end(),
                                         [&](const GoogleCalendarListItem& c) { return c.id == m_calendarID; });
    if (!stillListed) {
        const QString chosen = m_calendars.empty() ? QString() : m_calendars.front().id;
        setCalendarID(chosen);
        m_store.updateWorkspace([&](SavedWorkspace& w) { w.calendarID = chosen; });
    }
    if (m_calendarID.isEmpty()) {
        setEvents({});
        setIsLoading(false);
        co_return;
    }

    Outcome<std::vector<GoogleEventResource>> events =
        co_await awaitOutcome(service->events(m_calendarID, from, to, stop));
    // Checked again after the second wait, as the month, calendar or account may have changed
    // meanwhile.
    if (!current())
        co_return;
    setIsLoading(false);
    if (!events) {
        handleFailure(events.error());
        co_return;
    }
    setEvents(std::move(events.value()));
    // Stamped only when the events have arrived. activate measures the age of the data from here,
    // so a failed load does not make it look fresh.
    m_lastLoaded = m_clock.now();
    // A save's sentence stays visible in the open editor.
    if (!m_draft)
        setError(std::nullopt);
}

void CalendarController::rebuildDayIndex()
{
    m_intervals.clear();
    for (const GoogleEventResource& event : m_events) {
        const std::optional<Date> start = event.start ? event.start->instant() : std::nullopt;
        const std::optional<Date> end = event.end ? event.end->instant() : std::nullopt;
        // An event lacking either instant gets no interval, and so neither a mark nor a place in
        // the agenda.
        if (start && end)
            m_intervals.push_back({event, *start, *end});
    }
    m_daysWithEvents.clear();
    const CalendarDates::Calendar calendar = CalendarDates::calendar();
    // Covers all 42 days of the grid, so the days of the neighbouring months get marks too.
    for (const Date day : calendar.monthDays(m_selectedDate)) {
        const Date next = calendar.addingDays(day, 1);
        if (std::any_of(m_intervals.begin(), m_intervals.end(),
                        [&](const Interval& interval) { return overlaps(interval, day, next); }))
            m_daysWithEvents.insert(day);
    }
}

std::vector<GoogleEventResource> CalendarController::agenda() const
{
    const CalendarDates::Calendar calendar = CalendarDates::calendar();
    const Date day = calendar.startOfDay(m_selectedDate);
    // selectDay stores the start of a day, so this is the next midnight, also when the day has 23
    // or 25 hours.
    const Date next = calendar.addingDays(m_selectedDate, 1);
    // Pointers into m_intervals spare copying events while sorting; they hold because nothing here
    // changes that vector.
    std::vector<const Interval*> found;
    for (const Interval& interval : m_intervals) {
        if (overlaps(interval, day, next))
            found.push_back(&interval);
    }
    // All-day events come first, then the earlier start. Equal ones keep the order of m_intervals.
    std::stable_sort(found.begin(), found.end(), [](const Interval* a, const Interval* b) {
        const bool aAllDay = a->event.isAllDay();
        const bool bAllDay = b->event.isAllDay();
        if (aAllDay != bAllDay)
            return aAllDay;
        return a->start < b->start;
    });
    std::vector<GoogleEventResource> agenda;
    agenda.reserve(found.size());
    for (const Interval* interval : found)
        agenda.push_back(interval->event);
    return agenda;
}

void CalendarController::selectCalendar(const QString& calendarID)
{
    // Refused during a save, because runSave adds its result to m_events, which would by then
    // belong to another calendar.
    if (calendarID == m_calendarID || m_isSaving)
        return;
    setCalendarID(calendarID);
    m_store.updateWorkspace([&](SavedWorkspace& w) { w.calendarID = calendarID; });
    setEvents({});
    reload();
}

void CalendarController::selectDay(Date date)
{
    const CalendarDates::Calendar calendar = CalendarDates::calendar();
    // Read before setSelectedDate overwrites the old day, or every move would look like the same
    // month.
    const QDate previous = calendar.dayOf(m_selectedDate);
    const QDate chosen = calendar.dayOf(date);
    const bool sameMonth = previous.year() == chosen.year() && previous.month() == chosen.month();
    setSelectedDate(calendar.startOfDay(chosen));
    const QString key = calendar.dayString(m_selectedDate);
    m_store.updateWorkspace([&](SavedWorkspace& w) { w.calendarDay = key; });
    // The events loaded for this month already cover its grid, so only another month needs a load.
    if (sameMonth)
        return;
    setEvents({});
    reload();
}

void CalendarController::moveMonth(int months)
{
    const CalendarDates::Calendar calendar = CalendarDates::calendar();
    const QDate day = calendar.dayOf(m_selectedDate);
    // Counting from the first avoids short months: 31 January plus one month gives 1 February. The
    // old day of the month is not kept.
    const QDate target = QDate(day.year(), day.month(), 1).addMonths(months);
    if (!target.isValid())
        return;
    selectDay(calendar.startOfDay(target));
}

} // namespace velmo
