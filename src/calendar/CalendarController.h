#pragma once

#include "CalendarEventDraft.h"
#include "GoogleCalendarListItem.h"
#include "GoogleEventResource.h"
#include "common/Date.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <vector>

namespace velmo {

class AppStore;
class CalendarServing;
class Clock;
class FileChooser;
class FileSystem;
class UrlOpener;

// The model behind the Calendar section: the Google connection, the chosen calendar and the
// events of the visible month, the selected day with its agenda, the event open in the editor,
// and the OAuth client the user installs. The calendar views show what it publishes and act
// only through it. It reaches Google only through the calendar service; without one (the
// isolated workspace) every network operation is off.
//
// No operation throws: every failure ends in `error`, the sentence shown to the user. Work
// that waits for Google is dropped when it finishes after something replaced it (a newer load,
// a sign-in, a disconnection) or after the controller is gone.
class CalendarController : public QObject {
    Q_OBJECT
public:
    // A load that finished longer ago than this (strictly) is repeated on activation.
    static constexpr double reloadAfter = 60;
    // A client file must be smaller than this.
    static constexpr qint64 clientFileLimit = 64'000;
    // Shown when the keyring refused to let go of the connection.
    static inline const QString disconnectFailedMessage =
        QStringLiteral("Couldn’t disconnect. Unlock the keyring and try again.");

    // What the controller uses of the desktop.
    struct Environment {
        // The time `lastLoaded` is measured in. None: the system's.
        const Clock* clock = nullptr;
        // Opens events in Google Calendar in the browser. None: nothing is opened.
        UrlOpener* browser = nullptr;
        // Lets the user pick Google's client file. None: importing does nothing.
        FileChooser* chooser = nullptr;
        // Reads the chosen client file. None: the real file system.
        FileSystem* files = nullptr;
        // Google Calendar's web page and Google's main web address: an event's link is opened
        // only when it leads to one of their hosts over https, and the first is opened
        // otherwise. Empty: Google's published addresses.
        QUrl calendarWeb;
        QUrl web;

        // The running application's: the desktop's browser and the app information's
        // addresses, and this chooser.
        static Environment application(FileChooser* chooser);
    };

    // An event of `events` whose start and end can be read, with the instants they stand for
    // (an all-day event ends at the midnight that begins its end date).
    struct Interval {
        GoogleEventResource event;
        Date start;
        Date end;

        bool operator==(const Interval&) const = default;
    };

    // Reads the remembered day and calendar from the store's saved workspace; the service is
    // not touched until the first activation.
    CalendarController(AppStore& store, CalendarServing* service, Environment environment, QObject* parent = nullptr);
    // With the system's clock and file system, and no browser or file chooser.
    CalendarController(AppStore& store, CalendarServing* service, QObject* parent = nullptr);
    // Work still out finishes without changing anything.
    ~CalendarController() override;

    bool hasService() const { return m_service != nullptr; }
    CalendarServing* service() const { return m_service; }
    // The time the controller and its views call now (the fake one in tests).
    const Clock& clock() const { return m_clock; }

    // ---- Published state
    const std::vector<GoogleCalendarListItem>& calendars() const { return m_calendars; }
    // The chosen calendar's events of the visible six weeks.
    const std::vector<GoogleEventResource>& events() const { return m_events; }
    bool connected() const { return m_connected; }
    bool configured() const { return m_configured; }
    bool isLoading() const { return m_isLoading; }
    bool isSigningIn() const { return m_isSigningIn; }
    bool isDisconnecting() const { return m_isDisconnecting; }
    bool isSaving() const { return m_isSaving; }
    bool showConnectionSettings() const { return m_showConnectionSettings; }
    // The connection settings form shows and hides itself through this too.
    void setShowConnectionSettings(bool shown);
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<CalendarEventDraft>& draft() const { return m_draft; }
    // Whether an event is open in the editor.
    virtual bool hasDraft() const { return m_draft.has_value(); }
    // The editor changes the open draft's fields in place; nothing happens without a draft.
    void updateDraft(const std::function<void(CalendarEventDraft&)>& change);
    // Always the start of a local day.
    Date selectedDate() const { return m_selectedDate; }
    // The chosen calendar's identifier; empty when none.
    const QString& calendarID() const { return m_calendarID; }

    // ---- The day index
    const std::vector<Interval>& intervals() const { return m_intervals; }
    // The days of the visible grid that overlap at least one event (local midnights).
    const std::set<Date>& daysWithEvents() const { return m_daysWithEvents; }
    // The selected day's events: all-day ones first, then by start, otherwise as loaded.
    std::vector<GoogleEventResource> agenda() const;

    // ---- Account state the shell and the views read
    bool initialized() const { return m_initialized; }
    Date lastLoaded() const { return m_lastLoaded; }
    // A reconnection would move the account from the retired built-in client to the
    // application's own.
    bool canUpgradeConnection() const;

    // ---- Loading and selection
    // Loads the calendars and the chosen calendar's events of the visible six weeks, replacing
    // a load in flight. Nothing when not connected.
    void reload();
    void selectCalendar(const QString& calendarID);
    // Selects the day containing `date`; a day of another month empties the events and loads.
    void selectDay(Date date);
    // Selects the first day of the month `months` away.
    void moveMonth(int months);

    // ---- Activation and the account
    // Restores the stored connection once (again after a failure), then reloads when forced
    // or when the last load is older than a minute; never while saving, signing in or
    // disconnecting.
    virtual void activate(bool force);
    // Starts a Google sign-in in the browser, or opens the connection settings when no
    // client is configured.
    void connect();
    // Ends a sign-in in progress; safe at any time.
    virtual void cancelConnection();
    // Forgets the Google grant; the client stays configured.
    void disconnect();
    // Installs a user-supplied OAuth client.
    void configure(const QString& clientID, const QString& secret);
    // Lets the user pick the client file Google Cloud gives for a Desktop app client.
    void importConfiguration();
    // Drops a load in flight (at shutdown).
    virtual void cancelLoad();

    // ---- The event editor
    // Whether events of the calendar may be created and changed: it is listed with the role
    // "owner" or "writer".
    bool writable(const QString& calendarID) const;
    // Whether the event may be changed or deleted here.
    bool editable(const GoogleEventResource& event) const;
    // Whether the open draft may be saved or deleted: its own calendar is writable, and an
    // existing event is one Velmo changes. False without a draft.
    bool draftEditable() const;
    void newEvent();
    void edit(const GoogleEventResource& event);
    void closeDraft();
    void save();
    void deleteDraftEvent();
    // Opens the event in Google Calendar, or Google Calendar itself.
    void openGoogle(const std::optional<GoogleEventResource>& event);
    // Opens one of Google's own pages (account access, the Cloud console) in the browser.
    void openWebPage(const QUrl& page);

    // ---- Hooks the shell installs
    // After a successful sign-in, right after onConnectionChanged.
    std::function<void()> onConnected;
    // With false at the start of a disconnection and when Google asks for a new sign-in,
    // otherwise with `connected` after a sign-in or a disconnection.
    std::function<void(bool)> onConnectionChanged;
    // After an event was saved or deleted.
    std::function<void()> onEventsChanged;

Q_SIGNALS:
    void calendarsChanged();
    void eventsChanged();
    void connectedChanged();
    void configuredChanged();
    void isLoadingChanged();
    void isSigningInChanged();
    void isDisconnectingChanged();
    void isSavingChanged();
    void showConnectionSettingsChanged();
    void errorChanged();
    void draftChanged();
    void selectedDateChanged();
    void calendarIDChanged();

private:
    QCoro::Task<> runLoad(quint64 generation, Date from, Date to, std::stop_token stop);
    QCoro::Task<> runSignIn(std::stop_token stop);
    QCoro::Task<> runDisconnect();
    void failSignIn(std::exception_ptr error);
    // Ends a disconnection, also one whose flow failed on its own.
    void finishDisconnect(bool succeeded);
    QCoro::Task<> runSave(CalendarEventDraft draft);
    QCoro::Task<> runDelete(GoogleEventResource original, QString calendarID);

    void handleFailure(std::exception_ptr error);
    // Ends a save or a delete that failed: the editor stays open with the failure shown.
    void failWrite(std::exception_ptr error);
    void dropLoad();
    void rebuildDayIndex();
    QString draftTimeZone() const;
    void importClientFile(const QString& path);
    void callConnectionChanged(bool connected);

    void setCalendars(std::vector<GoogleCalendarListItem> calendars);
    void setEvents(std::vector<GoogleEventResource> events);
    void setConnected(bool connected);
    void setConfigured(bool configured);
    void setIsLoading(bool loading);
    void setIsSigningIn(bool signingIn);
    void setIsDisconnecting(bool disconnecting);
    void setIsSaving(bool saving);
    void setError(std::optional<QString> error);
    void setDraft(std::optional<CalendarEventDraft> draft);
    void setSelectedDate(Date date);
    void setCalendarID(const QString& calendarID);

    AppStore& m_store;
    CalendarServing* m_service;
    Environment m_environment;
    const Clock& m_clock;
    FileSystem& m_files;

    bool m_initialized = false;
    std::stop_source m_loadStop;
    std::stop_source m_authStop;
    quint64 m_loadGeneration = 0;
    Date m_lastLoaded = Date::distantPast();
    std::vector<GoogleCalendarListItem> m_calendars;
    std::vector<GoogleEventResource> m_events;
    std::vector<Interval> m_intervals;
    std::set<Date> m_daysWithEvents;
    bool m_connected = false;
    bool m_configured = false;
    bool m_isLoading = false;
    bool m_isSigningIn = false;
    bool m_isDisconnecting = false;
    bool m_isSaving = false;
    bool m_showConnectionSettings = false;
    std::optional<QString> m_error;
    std::optional<CalendarEventDraft> m_draft;
    Date m_selectedDate;
    QString m_calendarID;
};

} // namespace velmo
