/*
 * Adapts the coordinator to the interface the dashboard's views talk to. Geometry is read live
 * from the panel's controller at each call and operations go to the coordinator, so nothing is
 * cached here and no value can fall out of step.
 */
#pragma once

#include "AppCoordinator.h"

#include "ui/DashboardHost.h"

namespace velmo {

// The dashboard's window and the notch as the views see them: the geometry from the panel's
// controller, the operations from the coordinator.
class CoordinatorDashboardHost final : public DashboardHost {
public:
    explicit CoordinatorDashboardHost(AppCoordinator& app) : DashboardHost(&app), m_app(app)
    {
        // The controller has to exist already when this object is made. Its signals are chained
        // straight to the host's own, so a view that reads a getter in its slot gets the
        // controller's current value.
        const DashboardPanelController* dashboard = &app.dashboard();
        connect(dashboard, &DashboardPanelController::notchInsetChanged, this, &DashboardHost::notchInsetChanged);
        connect(dashboard, &DashboardPanelController::notchCutoutWidthChanged, this,
                &DashboardHost::notchCutoutWidthChanged);
        connect(dashboard, &DashboardPanelController::fillsScreenChanged, this,
                &DashboardHost::dashboardFillsScreenChanged);
    }

    double notchInset() const override { return m_app.dashboard().notchInset(); }
    double notchCutoutWidth() const override { return m_app.dashboard().notchCutoutWidth(); }
    bool dashboardFillsScreen() const override { return m_app.dashboard().fillsScreen(); }
    void closePanel() override { m_app.closePanel(); }
    void dismissPanel() override { m_app.dismissPanel(); }
    void activatePreviousApplication() override { m_app.activatePreviousApplication(); }
    void suppressNotchHover() override { m_app.suppressNotchHover(); }
    void toggleNotch() override { m_app.toggleNotch(); }
    void synchronizePin() override { m_app.synchronizePin(); }
    void saveTaskEstimate(const QUuid& id, std::optional<qint64> minutes) override
    {
        m_app.saveTaskEstimate(id, minutes);
    }

private:
    // Held by reference, so the coordinator must outlive every call made through this host.
    AppCoordinator& m_app;
};

} // namespace velmo
