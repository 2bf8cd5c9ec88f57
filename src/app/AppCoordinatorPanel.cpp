// Showing, placing and hiding the dashboard panel.
#include "AppCoordinator.h"

#include <QCoreApplication>

#include "DashboardContainerView.h"
#include "LoginItemController.h"
#include "OnboardingController.h"
#include "PanelPlacement.h"
#include "VelmoPanel.h"

#include "calendar/CalendarController.h"
#include "common/NotificationCenter.h"
#include "common/NotificationNames.h"
#include "notch/NotchController.h"
#include "recording/RecordingController.h"
#include "store/AppStore.h"

#include <QApplication>
#include <QColorDialog>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace velmo {

namespace {

constexpr double openingDuration = 0.28;
constexpr double openingStep = 1.0 / 60;

} // namespace

void AppCoordinator::ensurePanel()
{
    if (m_panel)
        return;
    auto* panel = new VelmoPanel(*m_environment.screens);
    auto* content = new DashboardContainerView(m_store, this);
    panel->setContentView(content);
    m_panel = panel;
    m_panelContent = content;
    // A panel that grows or moves under a still pointer changes what the hover poll sees.
    connect(panel, &VelmoPanel::frameChanged, m_hover, &NotchHoverController::wake);
    // The window manager's close (Alt+F4, its window menu) is the panel's own close.
    connect(panel, &VelmoPanel::closeRequested, this, [this] { postAsync([this] { closePanel(); }); });
    // Leaving the panel for another window commits what was being edited in it.
    m_panelResignConnection = connect(panel, &VelmoPanel::resignedKey, this, [this] {
        postAsync([this] {
            if (m_panel && m_panel->isVisible() && !m_panel->isActiveWindow())
                flushEditing();
        });
    });
    // Escape that nothing inside the panel wanted closes it.
    connect(panel, &VelmoPanel::exitCommand, this, &AppCoordinator::closePanel);
}

std::optional<ScreenDescription> AppCoordinator::preferredScreen() const
{
    for (const ScreenDescription& screen : m_environment.screens->screens()) {
        if (screen.safeAreaTopInset > 0)
            return screen;
    }
    return m_environment.screens->mainScreen();
}

void AppCoordinator::openPage(AppPage page, PageOpening opening)
{
    if (page == AppPage::settings)
        m_loginItem->refresh();
    else if (m_navigation->page() == AppPage::settings)
        closeColorPicker();
    if (opening.captureSize)
        captureDashboardSize();
    flushEditing();

    const bool wasDockedAndVisible = m_panel && m_panel->isVisible() && m_panel->dockedToNotch();
    cancelOpeningAnimation();

    // The application the user came from gets the focus back when the panel goes away.
    const std::optional<RunningApplication> frontmost = m_activation.frontmost();
    if (!frontmost || frontmost->processID != QCoreApplication::applicationPid())
        m_previousApplication = frontmost;

    setPage(page);
    if (page == AppPage::tasks && m_navigation->selectedSection() == WorkspaceSection::calendar)
        m_calendar->activate(false);

    m_hover->wake();
    if (page == AppPage::clipboard)
        m_hover->suppress();
    else
        m_hover->dashboardOpened(opening.fromHover);

    ensurePanel();

    // The clipboard opens under the tray icon; the other pages prefer the notch screen.
    const ScreenGeometry& screens = *m_environment.screens;
    PanelPlacement::Input input;
    input.page = page;
    input.clipCount = int(m_store.clips().size());
    input.hasPinnedClip =
        std::any_of(m_store.clips().begin(), m_store.clips().end(), [](const Clip& c) { return c.pinned; });
    input.userDashboardSize = m_userDashboardSize;
    input.statusItemFrame = statusItemFrame();
    if (page == AppPage::clipboard) {
        if (input.statusItemFrame)
            input.screen = screens.screenContaining(*input.statusItemFrame);
        if (!input.screen)
            input.screen = screens.mainScreen();
    } else {
        input.screen = preferredScreen();
    }
    const PanelPlacement placement = PanelPlacement::place(input);
    setNotchInset(placement.notchInset);
    setNotchCutoutWidth(placement.notchCutoutWidth);

    if (m_notch) {
        m_notch->setDashboardVisible(page != AppPage::clipboard);
        setNotchHoverSuspended(page != AppPage::clipboard);
        m_notch->refreshWindows();
    }

    // A free panel the user moved stays where they put it while it is open.
    const bool keepsUserPlace = m_panel->isVisible() && m_panel->movedByUser() && !placement.docked;
    const QRectF userFrame = m_panel->frame();

    synchronizePin();
    m_panel->setDockedToNotch(placement.docked);
    m_panel->setMovableByBackground(!placement.docked);
    m_normalMinimumSize = placement.minimumSize;
    m_panel->setMaximumFrameSize(placement.maximumSize);

    const bool animate = placement.docked && !wasDockedAndVisible && !m_environment.reduceMotion();
    if (placement.docked) {
        updateDashboardFill(placement.frame, input.screen);
    } else if (m_dashboardFillsScreen) {
        m_dashboardFillsScreen = false;
        Q_EMIT dashboardFillsScreenChanged();
    }

    m_panelContent->configure(placement.docked, animate ? std::optional(placement.frame.size()) : std::nullopt,
                              animate ? false : m_dashboardFillsScreen);

    m_panel->setWindowOpacity(1);
    if (animate) {
        m_panel->setMinimumFrameSize(QSizeF(0, 0));
        m_panel->setFrame(placement.startFrame);
    } else {
        m_panel->setMinimumFrameSize(placement.minimumSize);
        if (keepsUserPlace) {
            const auto screen = screens.screenContaining(userFrame);
            const QRectF visible = screen         ? screen->visibleFrame
                                   : input.screen ? input.screen->visibleFrame
                                                  : PanelPlacement::fallbackVisibleFrame();
            m_panel->setFrame(PanelPlacement::keptInPlace(placement.frame.size(), userFrame, visible));
        } else {
            m_panel->setFrame(placement.frame);
        }
    }

    // Opened by hovering, the panel comes to the front without taking the keyboard from
    // the application the user is working in.
    m_panel->present(!opening.fromHover);

    if (placement.docked && m_notch) {
        m_notch->setShown(true);
        m_notch->observeEnvironment();
        m_notch->refreshWindows();
    }

    if (animate) {
        m_openingTargetFrame = placement.frame;
        animateOpening(placement.startFrame, placement.frame);
    }

    postAsync([this] { NotificationCenter::defaultCenter().post(notification::restoreWorkspace, &m_store); });
}

void AppCoordinator::animateOpening(const QRectF& start, const QRectF& target)
{
    const quint64 generation = m_openingGeneration;
    const double startTime = m_environment.mediaSeconds();
    QPointer self(this);
    m_openingTimer = m_scheduler.every(openingStep, 0, [self, generation, startTime, start, target] {
        if (!self || self->m_openingGeneration != generation || !self->m_openingTimer.isScheduled())
            return;
        VelmoPanel* panel = self->m_panel;
        if (!panel || !panel->isVisible() || !panel->dockedToNotch())
            return;
        const double t = std::clamp((self->m_environment.mediaSeconds() - startTime) / openingDuration, 0.0, 1.0);
        const double e = 1 - std::pow(1 - t, 3); // ease-out cubic
        const double w = start.width() + e * (target.width() - start.width());
        const double h = start.height() + e * (target.height() - start.height());
        // The panel grows out of the housing, anchored at the top centre.
        panel->setFrame(QRectF(target.x() + target.width() / 2 - w / 2, target.y() + target.height() - h, w, h));
        if (t >= 1) {
            self->m_openingTimer.cancel();
            self->m_openingTargetFrame.reset();
            panel->setFrame(target);
            panel->setMinimumFrameSize(self->m_normalMinimumSize);
            if (self->m_panelContent)
                self->m_panelContent->configure(true, std::nullopt, self->m_dashboardFillsScreen);
        }
    });
}

void AppCoordinator::cancelOpeningAnimation()
{
    ++m_openingGeneration;
    m_openingTimer.cancel();
    m_openingTargetFrame.reset();
    setDashboardIsResizing(false);
    if (m_panel) {
        m_panel->setWindowOpacity(1);
        m_panel->setMinimumFrameSize(m_normalMinimumSize);
    }
    if (m_panelContent)
        m_panelContent->configure(m_panel ? m_panel->dockedToNotch() : false, std::nullopt, m_dashboardFillsScreen);
}

void AppCoordinator::updateDashboardFill(const QRectF& frame, const std::optional<ScreenDescription>& screen)
{
    const bool fills = screen && PanelPlacement::fillsScreenFrame(frame, screen->frame);
    if (fills == m_dashboardFillsScreen)
        return;
    m_dashboardFillsScreen = fills;
    Q_EMIT dashboardFillsScreenChanged();
}

void AppCoordinator::dismissPanel()
{
    if (m_recordings) {
        m_recordings->pausePlayer();
        if (m_recordings->isIdle()) {
            m_recordings->setSetupVisible(false);
            if (m_recordings->isIdle()) {
                m_recordings->releasePickedSource();
                m_recordings->stopSetupPreview(true);
            }
        }
    }
    if (m_navigation->page() == AppPage::settings)
        closeColorPicker();
    captureDashboardSize();
    flushEditing();
    m_store.save();

    if (m_panel)
        m_panel->hide();
    cancelOpeningAnimation();

    m_hover->wake();
    if (m_notch) {
        m_notch->setDashboardVisible(false);
        if (m_notch->hoverState().isSuspended)
            m_notch->setHoverState(NotchHoverState{});
        m_notch->refreshWindows();
    }
    synchronizePin();
    if (m_previousApplication && m_activation.isActive())
        m_activation.activate(*m_previousApplication);
}

void AppCoordinator::closePanel()
{
    endTaskDrag(true);
    flushEditing();
    m_hover->dashboardClosed(m_navigation->page() != AppPage::clipboard);
    dismissPanel();
}

void AppCoordinator::reopen()
{
    if (m_store.settings().onboardingVersion == 0
        || (m_onboardingController && m_onboardingController->isWindowVisible())) {
        showGuide();
        return;
    }
    if (m_panel && m_panel->isVisible())
        return;
    const bool backToTasks = m_navigation->page() == AppPage::settings || m_navigation->page() == AppPage::history;
    openPage(backToTasks ? AppPage::tasks : m_navigation->page(), {.captureSize = true});
}

void AppCoordinator::useLargeDashboardSize()
{
    const auto screen = preferredScreen();
    const double width = 0.92 * (screen ? screen->visibleFrame.width() : 1100);
    const double height = 0.9 * (screen ? screen->frame.height() : 800);
    rememberDashboardSize(QSizeF(width, height));
    openPage(m_navigation->page());
}

void AppCoordinator::resetDashboardSize()
{
    m_userDashboardSize.reset();
    m_store.updateWorkspace([](SavedWorkspace& w) { w.dashboardWidth = 0; });
    m_store.updateWorkspace([](SavedWorkspace& w) { w.dashboardHeight = 0; });
    openPage(m_navigation->page());
}

void AppCoordinator::closeColorPicker()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QColorDialog*>(window); dialog && dialog->isVisible())
            dialog->close();
    }
}

void AppCoordinator::setNotchHoverSuspended(bool suspended)
{
    if (!m_notch || m_notch->hoverState().isSuspended == suspended)
        return;
    m_notch->setHoverState(NotchHoverState{false, suspended});
}

void AppCoordinator::setNotchInset(double inset)
{
    if (m_notchInset == inset)
        return;
    m_notchInset = inset;
    Q_EMIT notchInsetChanged();
}

void AppCoordinator::setNotchCutoutWidth(double width)
{
    if (m_notchCutoutWidth == width)
        return;
    m_notchCutoutWidth = width;
    Q_EMIT notchCutoutWidthChanged();
}

} // namespace velmo
