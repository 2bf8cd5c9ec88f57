#pragma once

#include "CalendarPinnedReminder.h"
#include "common/Date.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Scheduler.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <optional>
#include <stop_token>
#include <vector>

namespace velmo {

class CalendarServing;
class SystemEvents;

// Decides which calendar reminder the notch shows. It loads the readable calendars' events
// from a day back to 29 days ahead through the calendar service (at most once a minute unless
// forced, calendars one after another), turns their pop-up reminders into
// CalendarPinnedReminders, and every second chooses the one to show: the occurrence already
// on show stays while any of its reminders is due. What the user dismissed stays hidden, also
// across launches, until 30 days after the event's end; the dismissals file holds it.
//
// Nothing is reported to the user: failures only change what the notch shows. A lost grant
// (signIn) empties it and waits for setConnected(true); lost access to a calendar drops that
// calendar's reminders; any other failure keeps what was loaded before.
class CalendarReminderController : public QObject {
    Q_OBJECT
public:
    static constexpr double evaluationInterval = 1;
    static constexpr double evaluationTolerance = 0.15;
    // Least seconds between two loads that nobody forced.
    static constexpr double refreshInterval = 60;
    // The window loaded around the load's start: one day back, 29 days ahead.
    static constexpr double windowBefore = 86'400;
    static constexpr double windowAfter = 2'505'600;
    // A reminder that fired longer ago than this is shown only if it is already on show.
    static constexpr double staleAfter = 86'400;
    // How long after the event's end a dismissal is remembered.
    static constexpr double dismissalKept = 2'592'000;
    // A larger dismissals file is not read (and left alone).
    static constexpr qint64 maximumDismissalsFileSize = 2'000'000;

    // `service` none: the controller never starts and never shows anything. `stateFile` is
    // the dismissals file ("calendar-reminder-dismissals.json" in the data folder); it is
    // read here, and ignored when unreadable, too large or malformed.
    CalendarReminderController(CalendarServing* service, QString stateFile, const Clock& clock = Clock::system(),
                               Scheduler& scheduler = Scheduler::main(), FileSystem& files = FileSystem::real(),
                               QObject* parent = nullptr);
    // A load still out is abandoned.
    ~CalendarReminderController() override;

    // The reminder the notch shows; none when nothing is due.
    const std::optional<CalendarPinnedReminder>& current() const { return m_current; }
    bool isRunning() const { return m_running; }
    // Google asked for a new sign-in: nothing loads until setConnected(true).
    bool needsSignIn() const { return m_needsSignIn; }
    bool isRefreshing() const { return m_isRefreshing; }
    // Dismissed reminder ids and when each entry may be forgotten.
    const std::map<QString, Date>& dismissed() const { return m_dismissed; }
    const QString& stateFile() const { return m_stateFile; }

    // Where wake-ups from sleep come from while running (each forces a load); none, none.
    void setSystemEvents(SystemEvents* events);

    // The one-second evaluation, the wake observation and a first forced load. Nothing
    // without a service or when already running.
    virtual void start();
    // Starts a load unless none is due: only while running, with a service and not waiting
    // for sign-in; a running load is replaced only when forced; otherwise at least 60 s after
    // the last one. A service that is not connected clears everything shown.
    virtual void refresh(bool force);
    // Chooses `current` from the loaded reminders, the dismissals and the clock.
    void evaluate();
    // Hides the current reminder's occurrence when `id` is its id, and remembers it.
    virtual void dismiss(const QString& id);
    // After the calendar connection changed: forget what was loaded, and load at once when
    // connected.
    virtual void setConnected(bool connected);
    // Stops the timer, the wake observation and any load, and clears what is shown.
    virtual void shutdown();

Q_SIGNALS:
    void currentChanged();

protected:
    // Shows `reminder` (or nothing) and tells the notch when that changes.
    void setCurrent(const std::optional<CalendarPinnedReminder>& reminder);

private:
    QCoro::Task<> load(quint64 generation, Date startedAt, std::stop_token stop);
    void readDismissals();
    void persistDismissals();
    void clear();
    void cancelLoad();
    void systemDidWake();

    CalendarServing* m_service;
    QString m_stateFile;
    const Clock& m_clock;
    Scheduler& m_scheduler;
    FileSystem& m_files;
    QPointer<SystemEvents> m_systemEvents;

    std::optional<CalendarPinnedReminder> m_current;
    std::map<QString, Date> m_dismissed;
    // Calendar id → the reminders of its last successful load.
    std::map<QString, std::vector<CalendarPinnedReminder>> m_schedules;
    ScheduledWork m_timer;
    QMetaObject::Connection m_wakeConnection;
    std::stop_source m_loadStop;
    quint64 m_generation = 0;
    Date m_lastRefresh = Date::distantPast();
    bool m_running = false;
    bool m_needsSignIn = false;
    bool m_isRefreshing = false;
};

} // namespace velmo
