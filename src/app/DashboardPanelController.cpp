/*
 * Drives the panel's frame through opening, resizing and closing, and remembers the size the user
 * chose. After adopt(), place() sets the window up; for an animated opening it leaves the panel at
 * its start frame and animateOpening() then grows it. The target frame, the timer and the
 * generation describe a running animation, and cancelOpeningAnimation() clears them together. Each
 * change of docking, fill or fixed size is passed to the content through configure().
 */
#include "DashboardPanelController.h"

#include "DashboardContainerView.h"
#include "VelmoPanel.h"

#include "store/AppStore.h"
#include "ui/EditingSessions.h"
#include "ui/Navigation.h"

#include <algorithm>
#include <cmath>

namespace velmo {

namespace {

constexpr double openingDuration = 0.28;
// About 17 ticks in 0.28 seconds. Progress is read from the clock, so late ticks make the motion
// coarser but not longer.
constexpr double openingStep = 1.0 / 60;

} // namespace

DashboardPanelController::DashboardPanelController(AppStore& store, EditingSessions& editing, Navigation& navigation,
                                                   Environment environment, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_editing(editing)
    , m_navigation(navigation)
    , m_environment(std::move(environment))
{
    const double width = store.workspace().dashboardWidth;
    const double height = store.workspace().dashboardHeight;
    // forgetSize() stores zeros, which read here as no remembered size. Both dimensions must be
    // usable, or neither is taken.
    if (std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0)
        m_userSize = QSizeF(width, height);
}

void DashboardPanelController::adopt(VelmoPanel* panel, DashboardContainerView* content)
{
    // Both are QPointers: the controller does not own the window or its content, and the other
    // methods check for null.
    m_panel = panel;
    m_content = content;
}

bool DashboardPanelController::isShown() const
{
    return m_panel && m_panel->isVisible();
}

std::optional<ScreenDescription> DashboardPanelController::preferredScreen() const
{
    for (const ScreenDescription& screen : m_environment.screens->screens()) {
        if (screen.safeAreaTopInset > 0)
            return screen;
    }
    return m_environment.screens->mainScreen();
}

void DashboardPanelController::setNotchGeometry(double inset, double cutoutWidth)
{
    // Each value is stored before its signal, so a slot reads the new one. While notchInsetChanged
    // runs, the cutout width is still the old one.
    if (m_notchInset != inset) {
        m_notchInset = inset;
        Q_EMIT notchInsetChanged();
    }
    if (m_notchCutoutWidth != cutoutWidth) {
        m_notchCutoutWidth = cutoutWidth;
        Q_EMIT notchCutoutWidthChanged();
    }
}

void DashboardPanelController::place(const PanelPlacement& placement, const std::optional<ScreenDescription>& screen,
                                     bool animate)
{
    if (!m_panel || !m_content)
        return;
    // A free panel the user moved stays where they put it while it is open.
    const bool keepsUserPlace = m_panel->isVisible() && m_panel->movedByUser() && !placement.docked;
    // Read before the docking state and size limits change below, so that it is the frame the user
    // left.
    const QRectF userFrame = m_panel->frame();

    m_panel->setDockedToNotch(placement.docked);
    m_panel->setMovableByBackground(!placement.docked);
    // Kept because the animation drops the window's minimum to zero; its end or its cancellation
    // restores this value, and resize() uses it as the lower limit.
    m_normalMinimumSize = placement.minimumSize;
    m_panel->setMaximumFrameSize(placement.maximumSize);

    // A free panel never fills the screen, so the flag is cleared here whatever its frame.
    if (placement.docked) {
        updateFill(placement.frame, screen);
    } else if (m_fillsScreen) {
        m_fillsScreen = false;
        Q_EMIT fillsScreenChanged();
    }

    // For an animation the content is laid out at its final size at once and told that it does not
    // fill the screen, as the small starting frame does not. The last tick passes the real flag.
    m_content->configure(placement.docked, animate ? std::optional(placement.frame.size()) : std::nullopt,
                         animate ? false : m_fillsScreen);

    m_panel->setWindowOpacity(1);
    if (animate) {
        // With the normal minimum in force, the window could not take the small frames of the
        // animation.
        m_panel->setMinimumFrameSize(QSizeF(0, 0));
        m_panel->setFrame(placement.startFrame);
    } else {
        m_panel->setMinimumFrameSize(placement.minimumSize);
        if (keepsUserPlace) {
            // The limits come from the screen the user moved the panel to, then from the screen of
            // the opening, then from a fixed fallback.
            const auto userScreen = m_environment.screens->screenContaining(userFrame);
            const QRectF visible = userScreen ? userScreen->visibleFrame
                                   : screen   ? screen->visibleFrame
                                              : PanelPlacement::fallbackVisibleFrame();
            m_panel->setFrame(PanelPlacement::keptInPlace(placement.frame.size(), userFrame, visible));
        } else {
            m_panel->setFrame(placement.frame);
        }
    }
}

void DashboardPanelController::animateOpening(const PanelPlacement& placement)
{
    const QRectF start = placement.startFrame;
    const QRectF target = placement.frame;
    m_openingTargetFrame = target;
    // cancelOpeningAnimation() raises the counter, so a tick that still arrives from a cancelled
    // run no longer matches and leaves the panel alone.
    const quint64 generation = m_openingGeneration;
    const double startTime = m_environment.mediaSeconds();
    // The scheduled callback may outlive the controller, so it holds a guarded pointer instead of
    // `this`.
    QPointer self(this);
    m_openingTimer = m_environment.scheduler->every(openingStep, 0, [self, generation, startTime, start, target] {
        if (!self || self->m_openingGeneration != generation || !self->m_openingTimer.isScheduled())
            return;
        VelmoPanel* panel = self->m_panel;
        if (!panel || !panel->isVisible() || !panel->dockedToNotch())
            return;
        const double t = std::clamp((self->m_environment.mediaSeconds() - startTime) / openingDuration, 0.0, 1.0);
        // Fast at first, then slowing: halfway in time, t = 0.5 gives e = 1 - 0.125 = 0.875, so a
        // width going from 200 to 1000 is already 900.
        const double e = 1 - std::pow(1 - t, 3); // ease-out cubic
        const double w = start.width() + e * (target.width() - start.width());
        // Frames here have y growing upwards, so y + height is the top edge. Subtracting h from
        // the target's top keeps that edge fixed while the bottom moves down.
        const double h = start.height() + e * (target.height() - start.height());
        // The panel grows out of the housing, anchored at the top centre.
        panel->setFrame(QRectF(target.x() + target.width() / 2 - w / 2, target.y() + target.height() - h, w, h));
        if (t >= 1) {
            // The timer and target go first, so that the panel counts as settled before its final
            // layout. The minimum returns only once the frame is at full size.
            self->m_openingTimer.cancel();
            self->m_openingTargetFrame.reset();
            panel->setFrame(target);
            panel->setMinimumFrameSize(self->m_normalMinimumSize);
            if (self->m_content)
                self->m_content->configure(true, std::nullopt, self->m_fillsScreen);
        }
    });
}

void DashboardPanelController::cancelOpeningAnimation()
{
    // Usable with no animation running. The panel stays at the frame of the last tick; a caller
    // that wants the final frame must copy the target beforehand, as beginResize() does.
    ++m_openingGeneration;
    m_openingTimer.cancel();
    m_openingTargetFrame.reset();
    setResizing(false);
    if (m_panel) {
        m_panel->setWindowOpacity(1);
        m_panel->setMinimumFrameSize(m_normalMinimumSize);
    }
    if (m_content)
        m_content->configure(m_panel ? m_panel->dockedToNotch() : false, std::nullopt, m_fillsScreen);
}

void DashboardPanelController::refreshContent()
{
    // During the opening the target size is passed again, or the dashboard would shrink to the
    // half-grown panel.
    if (m_panel && m_content)
        m_content->configure(m_panel->dockedToNotch(),
                             m_openingTargetFrame ? std::optional(m_openingTargetFrame->size()) : std::nullopt,
                             m_fillsScreen);
}

void DashboardPanelController::updateFill(const QRectF& frame, const std::optional<ScreenDescription>& screen)
{
    // Without a screen the answer is false. Callers update the flag before configure(), which is
    // given the stored value.
    const bool fills = screen && PanelPlacement::fillsScreenFrame(frame, screen->frame);
    if (fills == m_fillsScreen)
        return;
    m_fillsScreen = fills;
    Q_EMIT fillsScreenChanged();
}

void DashboardPanelController::setResizing(bool resizing)
{
    m_isResizing = resizing;
}

void DashboardPanelController::beginResize()
{
    if (!m_panel || !m_panel->isVisible() || !m_panel->dockedToNotch())
        return;
    // Pending edits are written out before the drag starts to change the layout.
    m_editing.flushEditing();
    // A resize cuts the opening animation short at its final frame.
    const std::optional<QRectF> target = m_openingTargetFrame;
    // Taken before the cancellation, which clears both the timer and the target.
    const bool wasAnimating = m_openingTimer.isScheduled();
    cancelOpeningAnimation();
    if (wasAnimating && target)
        m_panel->setFrame(*target);
    // Must follow cancelOpeningAnimation(), which sets the flag to false.
    setResizing(true);
}

void DashboardPanelController::resize(DashboardResizeEdges edges, const QRectF& initial, QPointF delta)
{
    if (!m_isResizing || !m_panel || !m_panel->isVisible() || !m_panel->dockedToNotch())
        return;
    std::optional<ScreenDescription> screen = m_environment.screens->screenContaining(m_panel->frame());
    if (!screen)
        screen = preferredScreen();
    if (!screen)
        return;
    // Computed from the drag's initial frame, not the current one, so `delta` has to be the whole
    // distance since the drag began.
    const QRectF frame =
        DashboardResizeGeometry::resizedFrame(initial, delta, edges, screen->frame, m_normalMinimumSize);
    if (frame == m_panel->frame())
        return;
    updateFill(frame, screen);
    m_panel->setFrame(frame);
    if (m_content)
        m_content->configure(true, std::nullopt, m_fillsScreen);
}

void DashboardPanelController::endResize()
{
    if (!m_isResizing)
        return;
    // Cleared before the checks below, so a panel hidden or undocked during the drag does not stay
    // in the resizing state.
    setResizing(false);
    if (!m_panel || !m_panel->isVisible() || !m_panel->dockedToNotch())
        return;
    m_panel->update();
    // The size is remembered and saved once, at the end of the drag, and not at each step of it.
    rememberSize(m_panel->frame().size());
    m_store.save();
    m_navigation.focusSelectedSection();
}

void DashboardPanelController::rememberSize(QSizeF size)
{
    const double width = size.width(), height = size.height();
    // An unusable size is ignored and the one remembered before stays.
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0)
        return;
    m_userSize = size;
    m_store.updateWorkspace([&](SavedWorkspace& w) { w.dashboardWidth = width; });
    m_store.updateWorkspace([&](SavedWorkspace& w) { w.dashboardHeight = height; });
}

void DashboardPanelController::captureSize()
{
    if (m_navigation.page() == AppPage::clipboard || !m_panel || !m_panel->isVisible())
        return;
    // In mid-opening the target counts, not the half-grown frame: a 600 by 300 dashboard caught at
    // 300 by 150 is remembered as 600 by 300. Call this before cancelOpeningAnimation(), which
    // drops the target.
    rememberSize(m_openingTargetFrame && m_openingTimer.isScheduled() ? m_openingTargetFrame->size()
                                                                      : m_panel->frame().size());
}

void DashboardPanelController::forgetSize()
{
    m_userSize.reset();
    // Zero marks the size as absent for the constructor's check at the next start.
    m_store.updateWorkspace([](SavedWorkspace& w) { w.dashboardWidth = 0; });
    m_store.updateWorkspace([](SavedWorkspace& w) { w.dashboardHeight = 0; });
}

} // namespace velmo

#include "moc_DashboardPanelController.cpp"
