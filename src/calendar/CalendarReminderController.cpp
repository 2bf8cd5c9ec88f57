/*
 * Picks one due calendar reminder out of the loaded schedules and remembers what was dismissed.
 * The timer, a wake-up or setConnected() leads to refresh(), whose coroutine load() fills
 * m_schedules calendar by calendar; evaluate() chooses from that map, the dismissals and the
 * clock, and setCurrent() signals a change. A new load and clear() both raise m_generation, so an
 * older load that resumes afterwards stops before it touches shared state.
 */
#include "CalendarReminderController.h"

#include "CalendarServing.h"
#include "GoogleJson.h"
#include "VelmoCalendarError.h"
#include "common/AsyncOutcome.h"
#include "platform/SystemEvents.h"

#include <QFileInfo>

#include <algorithm>

namespace velmo {

namespace {

using Code = VelmoCalendarError::Code;

// An exception_ptr can only be inspected by rethrowing it, and it must not be null. Other
// exception types give nullopt, which equals no code, so load() treats them as passing failures.
std::optional<Code> calendarErrorOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const VelmoCalendarError& e) {
        return e.code();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

CalendarReminderController::CalendarReminderController(CalendarServing* service, QString stateFile, const Clock& clock,
                                                       Scheduler& scheduler, FileSystem& files, QObject* parent)
    : QObject(parent)
    , m_service(service)
    , m_stateFile(std::move(stateFile))
    , m_clock(clock)
    , m_scheduler(scheduler)
    , m_files(files)
{
    readDismissals();
}

CalendarReminderController::~CalendarReminderController()
{
    // load() may still be suspended; its QPointer tells it on resuming that the controller is
    // gone.
    m_loadStop.request_stop();
}

void CalendarReminderController::setSystemEvents(SystemEvents* events)
{
    // Only start() connects to the source, so it has to be set before that call to take effect.
    m_systemEvents = events;
}

// ---- Dismissals file: {"<reminder id>": <seconds since 2001-01-01 when it may go>, …}

void CalendarReminderController::readDismissals()
{
    QByteArray bytes;
    try {
        // The size is looked at before anything is read.
        bytes = m_files.readFile(m_stateFile, maximumDismissalsFileSize);
    } catch (const FileError&) {
        return;
    }
    // Collected apart from m_dismissed, so that one malformed entry discards the whole file
    // instead of leaving half of it in force.
    std::map<QString, Date> read;
    try {
        const Json object = google_json::parse(bytes);
        if (!object.is_object())
            return;
        for (const auto& [key, value] : object.items()) {
            if (!value.is_number())
                return;
            read[QString::fromStdString(key)] = Date::fromSecondsSinceReferenceDate(json::toDouble(value));
        }
    } catch (const JsonError&) {
        return;
    }
    const Date now = m_clock.now();
    for (auto& [id, until] : read) {
        if (until > now)
            m_dismissed.emplace(id, until);
    }
}

void CalendarReminderController::persistDismissals()
{
    const Date now = m_clock.now();
    // The exact opposite of the test in readDismissals(): an entry that runs out at this very
    // moment is dropped by both.
    std::erase_if(m_dismissed, [&](const auto& entry) { return !(entry.second > now); });
    try {
        m_files.makePrivateDirectory(QFileInfo(m_stateFile).absolutePath());
    } catch (const FileError&) {
        return;
    }
    QByteArray bytes;
    try {
        Json object = Json::object();
        for (const auto& [id, until] : m_dismissed)
            object[id.toStdString()] = json::fromDouble(until.secondsSinceReferenceDate());
        bytes = json::dump(object);
    } catch (const JsonError&) {
        return;
    }
    try {
        m_files.writeAtomically(m_stateFile, bytes);
    } catch (const FileError&) {
        return;
    }
    try {
        m_files.makePrivateFile(m_stateFile);
    } catch (const FileError&) {
        // The file was written 0600 already; only confirming it failed.
    }
}

// ---- Running

void CalendarReminderController::start()
{
    if (m_running || !m_service)
        return;
    // Must be set before refresh(true) below, which returns at once while this is false.
    m_running = true;
    // The handle cancels the timer when the controller goes, so `this` never dangles.
    m_timer = m_scheduler.every(evaluationInterval, evaluationTolerance, [this] {
        // Reminders come due and end by the clock alone, so this runs on every tick;
        // refresh(false) limits itself.
        evaluate();
        refresh(false);
    });
    if (m_systemEvents)
        m_wakeConnection =
            connect(m_systemEvents.data(), &SystemEvents::didWake, this, &CalendarReminderController::systemDidWake);
    refresh(true);
}

void CalendarReminderController::systemDidWake()
{
    // Corrects the display from the schedules already held, without waiting for the load that
    // follows.
    evaluate();
    refresh(true);
}

void CalendarReminderController::shutdown()
{
    m_running = false;
    m_timer.cancel();
    disconnect(m_wakeConnection);
    clear();
}

void CalendarReminderController::setConnected(bool connected)
{
    clear();
    // Has to change before refresh(true), which does nothing while a sign-in is awaited.
    m_needsSignIn = !connected;
    m_lastRefresh = Date::distantPast();
    if (connected)
        refresh(true);
}

void CalendarReminderController::cancelLoad()
{
    m_loadStop.request_stop();
    // A stop source stays stopped once asked, so the next load needs a new one.
    m_loadStop = std::stop_source();
}

void CalendarReminderController::clear()
{
    ++m_generation;
    cancelLoad();
    m_isRefreshing = false;
    m_schedules.clear();
    m_current.reset();
    // Emitted even when nothing was on show, unlike in setCurrent().
    Q_EMIT currentChanged();
}

void CalendarReminderController::refresh(bool force)
{
    if (!m_running || !m_service || m_needsSignIn)
        return;
    const Date now = m_clock.now();
    if (!force && (m_isRefreshing || now - m_lastRefresh < refreshInterval))
        return;
    // Stamped before restore(), so a failure there also waits out the interval: after one at
    // 12:00:00 the timer tries again from 12:01:00, not every second.
    m_lastRefresh = now;
    try {
        m_service->restore();
    } catch (...) {
        // The keyring could not be read: try again at the next due refresh.
        return;
    }
    if (!m_service->isConnected()) {
        clear();
        return;
    }
    cancelLoad();
    // The load and its callback keep this copy. A replaced load that ends late finds a higher
    // m_generation and leaves its successor's m_isRefreshing set.
    const quint64 generation = ++m_generation;
    m_isRefreshing = true;
    // Runs on its own; it checks the generation after every wait. A load that failed on its
    // own ends like one that failed to read: the reminders of the previous load stay.
    startDetached(load(generation, now, m_loadStop.get_token()), this, [this, generation](std::exception_ptr) {
        if (m_generation == generation)
            m_isRefreshing = false;
    });
}

QCoro::Task<> CalendarReminderController::load(quint64 generation, Date startedAt, std::stop_token stop)
{
    const QPointer<CalendarReminderController> self(this);
    CalendarServing* const service = m_service;
    // Ask this after every co_await, before using a member. `self` is tested first because
    // m_generation cannot be read once the controller is destroyed.
    auto current = [&] { return self && m_generation == generation && !stop.stop_requested(); };

    Outcome<std::vector<GoogleCalendarListItem>> listed = co_await awaitOutcome(service->calendars(stop));
    if (!current())
        co_return;
    if (!listed) {
        m_isRefreshing = false;
        const std::optional<Code> code = calendarErrorOf(listed.error());
        // Set before clear(), so that slots of currentChanged already see needsSignIn() as true.
        if (code == Code::signIn)
            m_needsSignIn = true;
        if (code == Code::signIn || code == Code::permission || code == Code::removed)
            clear();
        co_return;
    }

    std::vector<GoogleCalendarListItem> calendars = std::move(listed.value());
    std::erase_if(calendars, [](const GoogleCalendarListItem& calendar) { return !calendar.readable(); });
    // The loop below visits listed calendars only, so reminders of one that has vanished or become
    // unreadable would otherwise stay.
    std::erase_if(m_schedules, [&](const auto& entry) {
        return std::none_of(calendars.begin(), calendars.end(),
                            [&](const GoogleCalendarListItem& calendar) { return calendar.id == entry.first; });
    });
    evaluate();

    for (const GoogleCalendarListItem& calendar : calendars) {
        // Both bounds count from startedAt, so a slow load still gives all calendars the same
        // window. Reminders reach back at most 28 days from the start, which the 29 days ahead
        // cover with a day to spare.
        const Outcome<std::vector<GoogleEventResource>> events = co_await awaitOutcome(
            service->events(calendar.id, startedAt - windowBefore, startedAt + windowAfter, stop));
        if (!current())
            co_return;
        if (events) {
            m_schedules[calendar.id] = CalendarPinnedReminder::schedule(calendar, events.value());
            // Shows this calendar's reminders now, before the remaining calendars have answered.
            evaluate();
            continue;
        }
        const std::optional<Code> code = calendarErrorOf(events.error());
        if (code == Code::signIn) {
            m_needsSignIn = true;
            clear();
            co_return;
        }
        if (code == Code::permission || code == Code::removed) {
            m_schedules.erase(calendar.id);
            evaluate();
        }
        // Any other failure (offline, rate limit, too many events…) keeps the calendar's
        // reminders of its previous load.
    }
    m_isRefreshing = false;
}

// ---- Choosing and dismissing

void CalendarReminderController::evaluate()
{
    const Date now = m_clock.now();
    const std::optional<QString> previous = m_current ? std::optional(m_current->id) : std::nullopt;

    // These point into m_schedules, which must not change until setCurrent() has copied the chosen
    // one.
    std::vector<const CalendarPinnedReminder*> candidates;
    for (const auto& [calendarID, reminders] : m_schedules) {
        for (const CalendarPinnedReminder& reminder : reminders) {
            // At noon on Tuesday a reminder that fired at 11:00 on Monday is 25 hours old and
            // passes only if its occurrence is on show; one that fired at noon on Monday still
            // passes.
            if (reminder.firesAt <= now && reminder.endsAt > now && !m_dismissed.contains(reminder.id)
                && (reminder.firesAt >= now - staleAfter || reminder.id == previous))
                candidates.push_back(&reminder);
        }
    }
    // The earliest fired comes first; start and id break ties, so the choice does not depend on
    // the order of calendars.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const CalendarPinnedReminder* a, const CalendarPinnedReminder* b) {
                         if (a->firesAt != b->firesAt)
                             return a->firesAt < b->firesAt;
                         if (a->startsAt != b->startsAt)
                             return a->startsAt < b->startsAt;
                         return a->id < b->id;
                     });
    // The occurrence on show stays on show while any of its reminders is a candidate.
    const CalendarPinnedReminder* next = nullptr;
    if (previous) {
        // Reminders of one occurrence share the id, and the sorted list yields the earliest: for
        // an event at 10:00 with 30 and 10 minutes, the one of 9:30.
        const auto same = std::find_if(candidates.begin(), candidates.end(),
                                       [&](const CalendarPinnedReminder* r) { return r->id == *previous; });
        if (same != candidates.end())
            next = *same;
    }
    if (!next && !candidates.empty())
        next = candidates.front();

    setCurrent(next ? std::optional(*next) : std::nullopt);
}

void CalendarReminderController::setCurrent(const std::optional<CalendarPinnedReminder>& reminder)
{
    // Compares all fields, so a new title for the same occurrence is signalled, while the
    // evaluation each second stays silent if nothing changed.
    if (reminder == m_current)
        return;
    m_current = reminder;
    Q_EMIT currentChanged();
}

void CalendarReminderController::dismiss(const QString& id)
{
    // The choice may have moved on since the caller read the id; a reminder no longer on show is
    // not dismissed.
    if (!m_current || m_current->id != id)
        return;
    // An event ending on 1 March is kept until 31 March. The end is read here because evaluate()
    // below replaces m_current.
    m_dismissed[id] = m_current->endsAt + dismissalKept;
    persistDismissals();
    evaluate();
}

} // namespace velmo

#include "moc_CalendarReminderController.cpp"
