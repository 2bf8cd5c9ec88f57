// The event editor's flow: opening a new or an existing event, saving, deleting, and opening
// events in Google Calendar.
#include "CalendarController.h"

#include "CalendarFailure.h"
#include "CalendarServing.h"
#include "VelmoCalendarError.h"
#include "common/AsyncOutcome.h"
#include "platform/UrlOpener.h"

#include <QPointer>
#include <QTimeZone>

namespace velmo {

// Carries a draft from opening to a finished write. newEvent and edit fill m_draft, then save and
// deleteDraftEvent hand copies to coroutines that await the service. m_isSaving ties them
// together: it is raised before a coroutine starts and lowered when the write ends, and while it
// is up no other draft opens, the open one stays and no second write starts. A successful write
// patches m_events locally, then asks for fresh data.
bool CalendarController::writable(const QString& calendarID) const
{
    for (const GoogleCalendarListItem& calendar : m_calendars) {
        if (calendar.id == calendarID)
            return calendar.writable();
    }
    // A calendar that is not in m_calendars counts as read-only, so nothing can be created before
    // a list has arrived.
    return false;
}

QString CalendarController::draftTimeZone() const
{
    for (const GoogleCalendarListItem& calendar : m_calendars) {
        if (calendar.id == m_calendarID && calendar.timeZone && !calendar.timeZone->isEmpty())
            return *calendar.timeZone;
    }
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}

bool CalendarController::editable(const GoogleEventResource& event) const
{
    return writable(m_calendarID) && !event.isReadOnly();
}

bool CalendarController::draftEditable() const
{
    // Asks about the draft's own calendar, not m_calendarID, because selectCalendar can change the
    // selection while a draft is open.
    if (!m_draft || !writable(m_draft->calendarID()))
        return false;
    // A new draft has no original and needs only a writable calendar.
    return !m_draft->original() || !m_draft->original()->isReadOnly();
}

void CalendarController::newEvent()
{
    // Stricter than edit: a blank draft in a read-only calendar could never pass save.
    if (!writable(m_calendarID) || m_isSaving || m_isSigningIn)
        return;
    setError(std::nullopt);
    setDraft(CalendarEventDraft(m_calendarID, m_selectedDate, draftTimeZone()));
}

void CalendarController::edit(const GoogleEventResource& event)
{
    if (m_isSaving || m_isSigningIn)
        return;
    setError(std::nullopt);
    // Read-only events open too; the editor shows them without editing controls.
    setDraft(CalendarEventDraft(m_calendarID, m_selectedDate, draftTimeZone(), event));
}

void CalendarController::closeDraft()
{
    // A running save or delete keeps its editor.
    if (m_isSaving)
        return;
    setDraft(std::nullopt);
    setError(std::nullopt);
}

void CalendarController::save()
{
    if (!m_draft || !m_service || m_isSaving || m_isSigningIn)
        return;
    // Both refusals come before the saving flag is raised, so returning here leaves nothing to
    // undo.
    if (const std::optional<VelmoCalendarError> invalid = m_draft->validationError()) {
        setError(invalid->localizedDescription());
        return;
    }
    if (!draftEditable()) {
        setError(VelmoCalendarError::message(VelmoCalendarError::Code::readOnly));
        return;
    }
    // Raised before the start because a QCoro task runs at once up to its first wait; raised
    // afterwards, it could outlast a save that had already ended.
    setIsSaving(true);
    setError(std::nullopt);
    // The draft as it is now; later edits stay in the editor.
    startDetached(runSave(*m_draft), this, [this](std::exception_ptr error) { failWrite(error); });
}

QCoro::Task<> CalendarController::runSave(CalendarEventDraft draft)
{
    // The controller may be destroyed during the wait. The pointer then turns null, and no member
    // may be touched.
    const QPointer<CalendarController> self(this);
    CalendarServing* const service = m_service;
    Outcome<GoogleEventResource> saved = co_await awaitOutcome(service->save(std::move(draft)));
    if (!self)
        co_return;
    if (!saved) {
        // The draft stays open with the user's edits.
        failWrite(saved.error());
        if (self && CalendarFailure::of(CalendarFailure::Operation::save, saved.error()).reloadsCalendar)
            reload();
        co_return;
    }
    setIsSaving(false);
    setDraft(std::nullopt);
    // Shown at once, before the reload answers.
    std::vector<GoogleEventResource> events = m_events;
    // Removing by id first lets one path serve new and edited events: with A and B shown, saving A
    // leaves B and the new A, while a new C is simply added.
    std::erase_if(events, [&](const GoogleEventResource& e) { return e.id == saved->id; });
    events.push_back(saved.value());
    setEvents(std::move(events));
    // The hook is copied so that it outlives its own call, even if it replaces onEventsChanged or
    // destroys the controller.
    if (const auto hook = onEventsChanged)
        hook();
    if (!self)
        co_return;
    // The selection follows the event, into another month too.
    const std::optional<Date> start = saved->start ? saved->start->instant() : std::nullopt;
    // Tells whether selectDay reloaded. If the event moved from May to June, the generation goes
    // from 7 to 8 and the reload below is skipped; within May it stays 7 and the reload runs.
    const quint64 generation = m_loadGeneration;
    selectDay(start.value_or(m_selectedDate));
    // A move into another month has started its load already.
    if (m_loadGeneration == generation)
        reload();
}

void CalendarController::deleteDraftEvent()
{
    if (!m_draft || !m_draft->original() || !m_service || m_isSaving || m_isSigningIn)
        return;
    if (!draftEditable())
        return;
    setIsSaving(true);
    setError(std::nullopt);
    startDetached(runDelete(*m_draft->original(), m_draft->calendarID()), this,
                  [this](std::exception_ptr error) { failWrite(error); });
}

void CalendarController::failWrite(std::exception_ptr error)
{
    // Lowered first, so the editor is usable again whatever the failure handling does.
    setIsSaving(false);
    handleFailure(error);
}

// Both parameters are values because original.id is still read after the draft, and the event
// inside it, has been cleared.
QCoro::Task<> CalendarController::runDelete(GoogleEventResource original, QString calendarID)
{
    const QPointer<CalendarController> self(this);
    CalendarServing* const service = m_service;
    const Outcome<void> deleted = co_await awaitOutcome(service->deleteEvent(original, calendarID));
    if (!self)
        co_return;
    if (!deleted) {
        failWrite(deleted.error());
        co_return;
    }
    setIsSaving(false);
    setDraft(std::nullopt);
    std::vector<GoogleEventResource> events = m_events;
    std::erase_if(events, [&](const GoogleEventResource& e) { return e.id == original.id; });
    setEvents(std::move(events));
    reload();
    // Comes last, so no member is used after a hook that may destroy the controller.
    if (const auto hook = onEventsChanged)
        hook();
}

void CalendarController::openGoogle(const std::optional<GoogleEventResource>& event)
{
    if (!m_environment.browser)
        return;
    if (event && event->htmlLink) {
        // Strict parsing makes a malformed link invalid instead of repairing it, and it then falls
        // through to the calendar's front page.
        const QUrl link(*event->htmlLink, QUrl::StrictMode);
        const QString host = link.host();
        const bool googleHost = host == m_environment.calendarWeb.host() || host == m_environment.web.host();
        if (link.isValid() && link.scheme() == u"https" && !host.isEmpty() && googleHost) {
            m_environment.browser->open(link);
            return;
        }
    }
    QUrl page;
    page.setScheme(QStringLiteral("https"));
    page.setHost(m_environment.calendarWeb.host());
    m_environment.browser->open(page);
}

void CalendarController::openWebPage(const QUrl& page)
{
    if (m_environment.browser && page.isValid() && page.scheme() == u"https")
        m_environment.browser->open(page);
}

} // namespace velmo
