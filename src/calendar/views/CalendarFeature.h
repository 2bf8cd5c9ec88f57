#pragma once

#include "common/Feature.h"

#include <QString>

#include <functional>
#include <memory>

namespace velmo {

class AppStore;
class CalendarController;
class CalendarNotchSlots;
class CalendarReminderController;
struct FeatureContext;

// The calendar in the shell: the page's model (`CalendarController`), the reminders chosen
// for the notch for the whole session, and the pane as the Calendar section. At shutdown a
// sign-in or a load in progress is cancelled.
class CalendarFeature final : public Feature {
public:
    // How the controllers are made; an empty entry makes the real one. Without a connection
    // (`hasService` false) there is no calendar service at all.
    struct Makers {
        std::function<std::unique_ptr<CalendarController>(AppStore&, bool hasService)> calendar;
        std::function<std::unique_ptr<CalendarReminderController>(bool hasService, const QString& stateFile)> reminders;
    };

    explicit CalendarFeature(const FeatureContext& context);
    ~CalendarFeature() override;

    CalendarController& calendar() const { return *m_calendar; }
    CalendarReminderController& reminders() const { return *m_reminders; }

    void launch(bool workspaceUsable) override;
    void shutdown() override;
    bool holdsDashboardOpen() const override;
    void dashboardOpening() override;
    void maintenanceTick(bool dashboardVisible) override;
    NotchSlotSource* notchSlots() override;

private:
    // The Tasks page shows the Calendar section.
    bool isShown() const;

    const FeatureContext& m_context;
    std::unique_ptr<CalendarController> m_calendar;
    std::unique_ptr<CalendarReminderController> m_reminders;
    bool m_shutDown = false;
    // What the notch shows of the reminders, and their dismissal from it.
    std::unique_ptr<CalendarNotchSlots> m_notchSlots;
};

} // namespace velmo
