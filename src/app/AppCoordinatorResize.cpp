// Resizing the docked dashboard with its handles, and remembering the dashboard's size.
#include "AppCoordinator.h"

#include "DashboardContainerView.h"
#include "VelmoPanel.h"

#include "common/NotificationCenter.h"
#include "common/NotificationNames.h"
#include "store/AppStore.h"

#include <cmath>

namespace velmo {

// The signal goes out after the field holds the new value, and only on a real change, so listeners
// can read the current state and repeated calls stay silent.
void AppCoordinator::setDashboardIsResizing(bool resizing)
{
    if (m_dashboardIsResizing == resizing)
        return;
    m_dashboardIsResizing = resizing;
    Q_EMIT dashboardIsResizingChanged();
}

void AppCoordinator::beginDashboardResize()
{
    if (!m_panel || !m_panel->isVisible() || !m_panel->dockedToNotch())
        return;
    flushEditing();
    // A resize cuts the opening animation short at its final frame.
    const std::optional<QRectF> target = m_openingTargetFrame;
    // The target and the timer's state are both read before the cancel, so the jump to the final
    // frame does not depend on what cancelling leaves behind.
    const bool wasAnimating = m_openingTimer.isScheduled();
    cancelOpeningAnimation();
    if (wasAnimating && target)
        m_panel->setFrame(*target);
    setDashboardIsResizing(true);
}

// The new frame is worked out from `initial` and not from the panel's current frame, so `delta` is
// the whole movement since `initial` was taken and clamped steps do not add up.
void AppCoordinator::resizeDashboard(DashboardResizeEdges edges, const QRectF& initial, QPointF delta)
{
    if (!m_dashboardIsResizing || !m_panel || !m_panel->isVisible() || !m_panel->dockedToNotch())
        return;
    std::optional<ScreenDescription> screen = m_environment.screens->screenContaining(m_panel->frame());
    if (!screen)
        screen = preferredScreen();
    if (!screen)
        return;
    const QRectF frame =
        DashboardResizeGeometry::resizedFrame(initial, delta, edges, screen->frame, m_normalMinimumSize);
    if (frame == m_panel->frame())
        return;
    updateDashboardFill(frame, screen);
    m_panel->setFrame(frame);
    if (m_panelContent)
        m_panelContent->configure(true, std::nullopt, m_dashboardFillsScreen);
}

void AppCoordinator::endDashboardResize()
{
    if (!m_dashboardIsResizing)
        return;
    // Cleared before the panel is checked, so a panel hidden in mid-drag still ends the resize;
    // its size is then not remembered.
    setDashboardIsResizing(false);
    if (!m_panel || !m_panel->isVisible() || !m_panel->dockedToNotch())
        return;
    m_panel->update();
    rememberDashboardSize(m_panel->frame().size());
    m_store.save();
    if (m_navigation->selectedSection() == WorkspaceSection::notes)
        NotificationCenter::defaultCenter().post(notification::focusNotes);
}

void AppCoordinator::rememberDashboardSize(QSizeF size)
{
    // A size that is not finite or not positive is dropped whole, and the size remembered before
    // stays.
    const double width = size.width(), height = size.height();
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0)
        return;
    m_userDashboardSize = size;
    m_store.updateWorkspace([&](SavedWorkspace& w) { w.dashboardWidth = width; });
    m_store.updateWorkspace([&](SavedWorkspace& w) { w.dashboardHeight = height; });
}

void AppCoordinator::captureDashboardSize()
{
    if (m_navigation->page() == AppPage::clipboard || !m_panel || !m_panel->isVisible())
        return;
    // During the opening animation the panel's frame is only an in-between size. A panel at 300
    // wide on its way to 800 is remembered as 800.
    rememberDashboardSize(m_openingTargetFrame && m_openingTimer.isScheduled() ? m_openingTargetFrame->size()
                                                                               : m_panel->frame().size());
}

} // namespace velmo
