/*
 * Keeps the calendar's published state and announces its changes. Each setter compares first,
 * stores next and emits last, so a slot reads the new value, and setting the same value again ends
 * at once instead of looping. Failures pass through one handler, which also takes the connection
 * down when Google wants a new sign-in. The constructor restores the remembered day and calendar
 * without contacting the service.
 */
#include "CalendarController.h"

#include "CalendarDates.h"
#include "CalendarFailure.h"
#include "CalendarServing.h"
#include "oauth/GoogleCalendarDefaults.h"
#include "oauth/GoogleEndpoints.h"
#include "platform/AppInfo.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/linux/DesktopUrlOpener.h"
#include "store/AppStore.h"

namespace velmo {

CalendarController::Environment CalendarController::Environment::application(FileChooser* chooser)
{
    // Kept for the life of the process, like the calendar service it goes with.
    static DesktopUrlOpener* const browser = new DesktopUrlOpener;
    Environment environment;
    environment.browser = browser;
    environment.chooser = chooser;
    // Without endpoints both addresses stay empty, and the constructor puts the published ones in
    // their place.
    if (const std::optional<GoogleEndpoints> endpoints = GoogleCalendarDefaults::endpoints(AppInfo::installed())) {
        environment.calendarWeb = endpoints->calendarWeb;
        environment.web = endpoints->web;
    }
    return environment;
}

// The clock and file system are chosen from m_environment because the parameter has already been
// moved from; this needs m_environment to be declared before both.
CalendarController::CalendarController(AppStore& store, CalendarServing* service, Environment environment,
                                       QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_service(service)
    , m_environment(std::move(environment))
    , m_clock(m_environment.clock ? *m_environment.clock : Clock::system())
    , m_files(m_environment.files ? *m_environment.files : FileSystem::real())
{
    if (m_environment.calendarWeb.isEmpty())
        m_environment.calendarWeb = GoogleEndpoints::published().calendarWeb;
    if (m_environment.web.isEmpty())
        m_environment.web = GoogleEndpoints::published().web;

    const CalendarDates::Calendar calendar = CalendarDates::calendar();
    // A saved day that cannot be read gives way to the start of today. The members are set
    // directly, as nothing can be connected to the signals yet.
    const std::optional<Date> saved = calendar.day(store.workspace().calendarDay);
    m_selectedDate = saved ? *saved : calendar.startOfDay(m_clock.now());
    m_calendarID = store.workspace().calendarID;
}

CalendarController::CalendarController(AppStore& store, CalendarServing* service, QObject* parent)
    : CalendarController(store, service, Environment(), parent)
{}

CalendarController::~CalendarController()
{
    // The tasks hold the controller weakly; a stopped load also lets the service drop its
    // request.
    m_loadStop.request_stop();
    m_authStop.request_stop();
}

// ---- Failures

void CalendarController::handleFailure(std::exception_ptr error)
{
    const CalendarFailure failure = CalendarFailure::of(CalendarFailure::Operation::save, error);
    setError(failure.message);
    if (!failure.asksForSignIn)
        return;
    // The state is emptied before the hook runs, so the hook finds the controller already
    // disconnected. The draft is left alone, which keeps the user's unsaved text.
    setConnected(false);
    setEvents({});
    setCalendars({});
    callConnectionChanged(false);
}

void CalendarController::callConnectionChanged(bool connected)
{
    // The hook is called through a copy, so it may replace or clear onConnectionChanged while it
    // is running.
    if (const auto hook = onConnectionChanged)
        hook(connected);
}

// ---- Published state

void CalendarController::setCalendars(std::vector<GoogleCalendarListItem> calendars)
{
    if (calendars == m_calendars)
        return;
    m_calendars = std::move(calendars);
    Q_EMIT calendarsChanged();
}

void CalendarController::setEvents(std::vector<GoogleEventResource> events)
{
    // Compared before the move, which leaves nothing to compare with. The signal waits until the
    // index is rebuilt, so listeners never see new events beside old intervals.
    const bool changed = events != m_events;
    m_events = std::move(events);
    // The index also follows the selected month, so it is rebuilt even for the same events.
    rebuildDayIndex();
    if (changed)
        Q_EMIT eventsChanged();
}

void CalendarController::setConnected(bool connected)
{
    if (connected == m_connected)
        return;
    m_connected = connected;
    Q_EMIT connectedChanged();
}

void CalendarController::setConfigured(bool configured)
{
    if (configured == m_configured)
        return;
    m_configured = configured;
    Q_EMIT configuredChanged();
}

void CalendarController::setIsLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void CalendarController::setIsSigningIn(bool signingIn)
{
    if (signingIn == m_isSigningIn)
        return;
    m_isSigningIn = signingIn;
    Q_EMIT isSigningInChanged();
}

void CalendarController::setIsDisconnecting(bool disconnecting)
{
    if (disconnecting == m_isDisconnecting)
        return;
    m_isDisconnecting = disconnecting;
    Q_EMIT isDisconnectingChanged();
}

void CalendarController::setIsSaving(bool saving)
{
    if (saving == m_isSaving)
        return;
    m_isSaving = saving;
    Q_EMIT isSavingChanged();
}

void CalendarController::setShowConnectionSettings(bool shown)
{
    if (shown == m_showConnectionSettings)
        return;
    m_showConnectionSettings = shown;
    Q_EMIT showConnectionSettingsChanged();
}

void CalendarController::setError(std::optional<QString> error)
{
    if (error == m_error)
        return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

void CalendarController::setDraft(std::optional<CalendarEventDraft> draft)
{
    if (draft == m_draft)
        return;
    m_draft = std::move(draft);
    Q_EMIT draftChanged();
}

void CalendarController::updateDraft(const std::function<void(CalendarEventDraft&)>& change)
{
    if (!m_draft)
        return;
    // The change is made on a copy: edited in place, the draft would equal itself in setDraft and
    // draftChanged would never be emitted.
    CalendarEventDraft changed = *m_draft;
    change(changed);
    setDraft(std::move(changed));
}

void CalendarController::setSelectedDate(Date date)
{
    // The date is stored as given, so callers must pass a day's start: 10:00 would count as a
    // change from 00:00 of the same day.
    if (date == m_selectedDate)
        return;
    m_selectedDate = date;
    Q_EMIT selectedDateChanged();
}

// Only the identifier changes here; the previous calendar's events stay until setEvents replaces
// them.
void CalendarController::setCalendarID(const QString& calendarID)
{
    if (calendarID == m_calendarID)
        return;
    m_calendarID = calendarID;
    Q_EMIT calendarIDChanged();
}

} // namespace velmo

#include "moc_CalendarController.cpp"
