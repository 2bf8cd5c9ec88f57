#pragma once

#include "GoogleEventResource.h"
#include "VelmoCalendarError.h"
#include "common/Date.h"
#include "common/Json.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace velmo {

// The editable form of one Google Calendar event while the event editor is open. A plain
// value: it never talks to the network and knows nothing of the controller.
class CalendarEventDraft {
public:
    // A draft of `event`, or of a new event on `day` (09:00 to 10:00) when there is none or
    // its start cannot be read. `timeZoneID` goes with the times of a timed event unless the
    // event names its own zone.
    CalendarEventDraft(const QString& calendarID, Date day, const QString& timeZoneID,
                       const std::optional<GoogleEventResource>& event = std::nullopt);

    // Bound to the editor's fields.
    QString title;
    QString location;
    QString notes;
    Date start;
    // A timed event's end; for an all-day draft the start of its last day, not the day after.
    Date end;

    // This draft's identity: two drafts of one event differ in it.
    const QUuid& id() const { return m_id; }
    const QString& calendarID() const { return m_calendarID; }
    // The event as it was loaded; absent for a new event.
    const std::optional<GoogleEventResource>& original() const { return m_original; }
    bool allDay() const { return m_allDay; }
    const QString& timeZoneID() const { return m_timeZoneID; }
    // 32 lower-case hexadecimal digits, sent as a new event's "id" so that a repeated
    // creation can be recognised.
    const QString& creationID() const { return m_creationID; }

    // Switches between all-day and timed, keeping the days: an all-day draft covers the days
    // the event touched, a timed one runs from 09:00 on the first day to 10:00 on the last.
    void setAllDay(bool allDay);

    // Why the draft cannot be saved yet, or nothing.
    std::optional<VelmoCalendarError> validationError() const;

    // The body of the create or change request. Every date object carries "date",
    // "dateTime" and "timeZone", the ones that do not apply as null, so that a change from
    // timed to all-day (or back) clears the other form on Google's side.
    Json payload() const;

    bool operator==(const CalendarEventDraft&) const = default;

private:
    QUuid m_id;
    QString m_calendarID;
    std::optional<GoogleEventResource> m_original;
    bool m_allDay = false;
    QString m_timeZoneID;
    QString m_creationID;
};

} // namespace velmo
