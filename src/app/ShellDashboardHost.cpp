/*
 * Answers the views' questions about the dashboard and notch by forwarding them to three
 * controllers, and relays the dashboard controller's geometry signals as its own. It keeps no copy
 * of the geometry, so a view that hears a change signal reads the new value through the matching
 * getter. The controllers are held by reference and must outlive this object.
 */
#include "ShellDashboardHost.h"

#include "DashboardContainerView.h"
#include "DashboardPanelController.h"
#include "NotchHoverController.h"
#include "PinController.h"
#include "VelmoPanel.h"

namespace velmo {

// All three panel actions must be set: the header calls them unchecked, and calling an empty
// std::function throws std::bad_function_call.
ShellDashboardHost::ShellDashboardHost(DashboardPanelController& dashboard, NotchHoverController& hover,
                                       PinController& pins, PanelActions panel, QObject* parent)
    : DashboardHost(parent)
    , m_dashboard(dashboard)
    , m_hover(hover)
    , m_pins(pins)
    , m_panel(std::move(panel))
{
    connect(&dashboard, &DashboardPanelController::notchInsetChanged, this, &DashboardHost::notchInsetChanged);
    connect(&dashboard, &DashboardPanelController::notchCutoutWidthChanged, this,
            &DashboardHost::notchCutoutWidthChanged);
    connect(&dashboard, &DashboardPanelController::fillsScreenChanged, this,
            &DashboardHost::dashboardFillsScreenChanged);
}

bool ShellDashboardHost::isDashboardShown() const
{
    return m_dashboard.isShown();
}

double ShellDashboardHost::notchInset() const
{
    return m_dashboard.notchInset();
}

double ShellDashboardHost::notchCutoutWidth() const
{
    return m_dashboard.notchCutoutWidth();
}

bool ShellDashboardHost::dashboardFillsScreen() const
{
    return m_dashboard.fillsScreen();
}

void ShellDashboardHost::suppressNotchHover()
{
    m_hover.suppress();
}

void ShellDashboardHost::toggleNotch()
{
    m_pins.toggle();
}

void ShellDashboardHost::synchronizePin()
{
    m_pins.synchronize();
}

void ShellDashboardHost::saveTaskEstimate(const QUuid& id, std::optional<qint64> minutes)
{
    // An empty `minutes` is passed on as it is, not turned into zero.
    m_pins.saveEstimate(id, minutes);
}

} // namespace velmo
