/*
 * Creates the calendar's controllers and connects them to the rest of the application. The page's
 * controller reports connection and event changes through callbacks, which this code passes on to
 * the reminders, so the two controllers do not know each other. Navigation, the opening dashboard
 * and the maintenance tick all lead to activate(false) on the page's controller, while the section
 * is shown. The reminders start from the event loop after launch() and stop in shutdown().
 */
#include "CalendarFeature.h"

#include "CalendarPane.h"

#include "calendar/ApplicationCalendarService.h"
#include "calendar/CalendarController.h"
#include "calendar/CalendarNotchSlots.h"
#include "calendar/CalendarReminderController.h"
#include "platform/DataFolderFiles.h"
#include "platform/linux/QtFileDialogChooser.h"
#include "store/AppStore.h"
#include "ui/ApplicationControl.h"
#include "ui/FeatureContext.h"
#include "ui/Navigation.h"
#include "ui/PageViews.h"

#include <QTimer>

namespace velmo {

CalendarFeature::CalendarFeature(const FeatureContext& context) : m_context(context)
{
    const Makers makers = context.makers.get<Makers>();
    // Without a connection there is no calendar service at all: the controllers stay unconnected.
    const bool hasService = context.allowsCalendarConnection;
    m_calendar = makers.calendar ? makers.calendar(context.store, hasService)
                                 : std::make_unique<CalendarController>(
                                     context.store, hasService ? &applicationCalendarService() : nullptr,
                                     CalendarController::Environment::application(&QtFileDialogChooser::shared()));
    const QString stateFile =
        context.store.files().directory() + QLatin1Char('/') + DataFolderFiles::calendarReminderDismissals;
    m_reminders = makers.reminders ? makers.reminders(hasService, stateFile)
                                   : std::make_unique<CalendarReminderController>(
                                       hasService ? &applicationCalendarService() : nullptr, stateFile);
    m_reminders->setSystemEvents(context.systemEvents);
    // Holds a reference to the reminders, so it is made after them. As the last member it is also
    // destroyed before them.
    m_notchSlots = std::make_unique<CalendarNotchSlots>(*m_reminders);

    context.pages.addSection({
        .id = WorkspaceSection::calendar,
        .title = QStringLiteral("Calendar"),
        .symbol = QStringLiteral("calendar"),
        .order = 20,
        .command = QStringLiteral("viewCalendar"),
        .shortcut = QStringLiteral("Ctrl+5"),
        .trayCommand = QStringLiteral("statusCalendar"),
        .applicationMenuCommand = QStringLiteral("openCalendar"),
        .maker = [this](ViewContext&, QWidget* parent) { return new CalendarPane(*m_calendar, parent); },
    });
    m_calendar->onConnected = [this] { m_context.application.openSection(WorkspaceSection::calendar); };
    m_calendar->onConnectionChanged = [this](bool connected) { m_reminders->setConnected(connected); };
    m_calendar->onEventsChanged = [this] { m_reminders->refresh(true); };
    // The controller is the connection's context object, so the lambda is no longer called once
    // the controller is destroyed.
    QObject::connect(&context.navigation, &Navigation::sectionActivated, m_calendar.get(),
                     [this](WorkspaceSection section) {
                         if (section == WorkspaceSection::calendar)
                             m_calendar->activate(false);
                     });
}

// Defined here, where the controllers' types are complete; the header only declares them, and
// unique_ptr needs the full type to delete.
CalendarFeature::~CalendarFeature() = default;

void CalendarFeature::launch(bool)
{
    // The reminders begin by reading the connection from the keyring (loading the keyring
    // library, a round trip to its service): that waits for the event loop, after the first
    // window is up.
    QTimer::singleShot(0, m_reminders.get(), [this] {
        // shutdown() may run before the event loop reaches this call; the flag then keeps the
        // reminders from starting after they were shut down.
        if (!m_shutDown)
            m_reminders->start();
    });
}

void CalendarFeature::shutdown()
{
    m_shutDown = true;
    m_reminders->shutdown();
    m_calendar->cancelConnection();
    m_calendar->cancelLoad();
}

bool CalendarFeature::isShown() const
{
    return m_context.navigation.page() == AppPage::tasks
           && m_context.navigation.selectedSection() == WorkspaceSection::calendar;
}

bool CalendarFeature::holdsDashboardOpen() const
{
    // An open draft or the connection form holds input that closing the dashboard would interrupt,
    // but only while the section is on screen.
    return isShown() && (m_calendar->hasDraft() || m_calendar->showConnectionSettings());
}

void CalendarFeature::dashboardOpening()
{
    if (isShown())
        m_calendar->activate(false);
}

void CalendarFeature::maintenanceTick(bool dashboardVisible)
{
    // With a draft open the tick does nothing, so a periodic update does not interfere with an
    // event being edited.
    if (isShown() && dashboardVisible && !m_calendar->hasDraft())
        m_calendar->activate(false);
}

NotchSlotSource* CalendarFeature::notchSlots()
{
    return m_notchSlots.get();
}

} // namespace velmo
