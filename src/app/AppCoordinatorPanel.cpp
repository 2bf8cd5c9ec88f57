// Showing, placing and hiding the dashboard panel.
#include "AppCoordinator.h"

#include <QCoreApplication>

#include "DashboardContainerView.h"
#include "LoginItemController.h"
#include "OnboardingController.h"
#include "PanelPlacement.h"
#include "VelmoPanel.h"

#include "common/Feature.h"
#include "common/NotificationCenter.h"
#include "common/NotificationNames.h"
#include "store/AppStore.h"
#include "ui/NotchStrip.h"

#include <QApplication>
#include <QColorDialog>

#include <algorithm>
#include <cmath>

namespace velmo {

void AppCoordinator::ensurePanel()
{
    if (m_dashboard->panel())
        return;
    auto* panel = new VelmoPanel(*m_environment.screens);
    auto* content = new DashboardContainerView(m_views, m_dashboard);
    panel->setContentView(content);
    m_dashboard->adopt(panel, content);
    // A panel that grows or moves under a still pointer changes what the hover poll sees.
    connect(panel, &VelmoPanel::frameChanged, m_hover, &NotchHoverController::wake);
    // The window manager's close (Alt+F4, its window menu) is the panel's own close.
    connect(panel, &VelmoPanel::closeRequested, this, [this] { postAsync([this] { closePanel(); }); });
    // Leaving the panel for another window commits what was being edited in it.
    m_panelResignConnection = connect(panel, &VelmoPanel::resignedKey, this, [this] {
        postAsync([this] {
            if (VelmoPanel* panel = m_dashboard->panel(); panel && panel->isVisible() && !panel->isActiveWindow())
                flushEditing();
        });
    });
    // Escape that nothing inside the panel wanted closes it; during a task drag it only
    // cancels the drag, whichever widget the key reached.
    connect(panel, &VelmoPanel::exitCommand, this, [this] {
        if (m_taskDrag->draggingTaskID()) {
            m_taskDrag->endTaskDrag(true);
            return;
        }
        closePanel();
    });
}

void AppCoordinator::openPage(AppPage page, PageOpening opening)
{
    if (page == AppPage::settings)
        m_loginItem->refresh();
    else if (m_navigation->page() == AppPage::settings)
        closeColorPicker();
    if (opening.captureSize)
        m_dashboard->captureSize();
    flushEditing();

    const bool wasDockedAndVisible = m_dashboard->isShown() && m_dashboard->panel()->dockedToNotch();
    m_dashboard->cancelOpeningAnimation();

    // The application the user came from gets the focus back when the panel goes away.
    const std::optional<RunningApplication> frontmost = m_activation.frontmost();
    if (!frontmost || frontmost->processID != QCoreApplication::applicationPid())
        m_previousApplication = frontmost;

    m_navigation->setPage(page);
    for (const auto& feature : m_features)
        feature->dashboardOpening();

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
    if (page == AppPage::clipboard) {
        // Only the Clipboard page is sized by its clips; the other pages open without waiting
        // for the clips of a large workspace to be read.
        input.clipCount = int(m_store.clips().list().size());
        input.hasPinnedClip = std::any_of(m_store.clips().list().begin(), m_store.clips().list().end(),
                                          [](const Clip& c) { return c.pinned; });
    }
    input.userDashboardSize = m_dashboard->userSize();
    input.statusItemFrame = m_tray->statusItemFrame();
    if (page == AppPage::clipboard) {
        if (input.statusItemFrame)
            input.screen = screens.screenContaining(*input.statusItemFrame);
        if (!input.screen)
            input.screen = screens.mainScreen();
    } else {
        input.screen = m_dashboard->preferredScreen();
    }
    if (m_notch && input.screen && !PanelPlacement::hasDockingNotch(*input.screen))
        input.notchHousing = m_notch->cameraScreenFrame();
    const PanelPlacement placement = PanelPlacement::place(input);
    m_housingCutoutWidth = placement.notchCutoutWidth;
    m_housingCentre = placement.frame.x() + placement.frame.width() / 2;
    m_dashboard->setNotchGeometry(placement.notchInset, placement.notchCutoutWidth);
    fitNotchHeaderToStrip();

    if (m_notch) {
        m_notch->setDashboardVisible(page != AppPage::clipboard);
        m_notch->setHoverSuspended(page != AppPage::clipboard);
        m_notch->refreshWindows();
    }

    m_pins->synchronize();
    const bool animate = placement.docked && !wasDockedAndVisible && !m_environment.reduceMotion();
    m_dashboard->place(placement, input.screen, animate);

    // Opened by hovering, the panel comes to the front without taking the keyboard from
    // the application the user is working in.
    m_dashboard->panel()->present(!opening.fromHover);

    if (placement.docked && m_notch) {
        m_notch->show();
    }

    if (animate)
        m_dashboard->animateOpening(placement);

    postAsync([this] { NotificationCenter::defaultCenter().post(notification::restoreWorkspace, &m_store); });
    // The Clipboard page is opened to find a clip: its search takes the keyboard, unless the
    // panel came up without taking it.
    if (page == AppPage::clipboard && !opening.fromHover)
        postAsync([this] {
            if (m_navigation->page() == AppPage::clipboard)
                NotificationCenter::defaultCenter().post(notification::focusSearch);
        });
    // Opened on a section that takes the keyboard (the Notes section: the note's field last
    // written in), it takes it every time, so typing goes on where it stopped rather than into
    // the search or a task field.
    if (page == AppPage::tasks && !opening.fromHover)
        postAsync([this] {
            if (m_navigation->page() == AppPage::tasks)
                m_navigation->focusSelectedSection();
        });
}

void AppCoordinator::openSection(WorkspaceSection section)
{
    openPage(AppPage::tasks, {.captureSize = true});
    // openPage committed the edits before it opened the panel; whatever is being edited after
    // the opening is committed too before the section changes.
    flushEditing();
    m_navigation->activateSection(section);
}

void AppCoordinator::dismissPanel(bool byHover)
{
    for (const auto& feature : m_features)
        feature->dashboardClosing(byHover);
    if (m_navigation->page() == AppPage::settings)
        closeColorPicker();
    m_dashboard->captureSize();
    flushEditing();
    m_store.save();

    if (VelmoPanel* panel = m_dashboard->panel())
        panel->hide();
    m_dashboard->cancelOpeningAnimation();

    m_hover->wake();
    if (m_notch) {
        m_notch->setDashboardVisible(false);
        m_notch->setHoverSuspended(false);
        m_notch->refreshWindows();
    }
    m_pins->synchronize();
    if (m_previousApplication && m_activation.isActive())
        m_activation.activate(*m_previousApplication);
}

void AppCoordinator::closePanel()
{
    m_taskDrag->endTaskDrag(true);
    flushEditing();
    m_hover->dashboardClosed(m_navigation->page() != AppPage::clipboard);
    dismissPanel();
}

void AppCoordinator::reopen()
{
    if (m_store.settings().current().onboardingVersion == 0
        || (m_onboardingController && m_onboardingController->isWindowVisible())) {
        showGuide();
        return;
    }
    if (m_dashboard->isShown())
        return;
    const bool backToTasks = m_navigation->page() == AppPage::settings || m_navigation->page() == AppPage::history;
    openPage(backToTasks ? AppPage::tasks : m_navigation->page(), {.captureSize = true});
}

void AppCoordinator::useLargeDashboardSize()
{
    const auto screen = m_dashboard->preferredScreen();
    const double width = 0.92 * (screen ? screen->visibleFrame.width() : 1100);
    const double height = 0.9 * (screen ? screen->frame.height() : 800);
    m_dashboard->rememberSize(QSizeF(width, height));
    openPage(m_navigation->page());
}

void AppCoordinator::resetDashboardSize()
{
    m_dashboard->forgetSize();
    openPage(m_navigation->page());
}

void AppCoordinator::closeColorPicker()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QColorDialog*>(window); dialog && dialog->isVisible())
            dialog->close();
    }
}

void AppCoordinator::activatePreviousApplication()
{
    if (m_previousApplication)
        m_activation.activate(*m_previousApplication);
}

void AppCoordinator::fitNotchHeaderToStrip()
{
    if (!m_dashboard || m_dashboard->notchInset() <= 0)
        return;
    double cutout = m_housingCutoutWidth;
    if (m_notch && m_notch->stripScreenFrame() && m_navigation->page() != AppPage::clipboard) {
        const QRectF strip = *m_notch->stripScreenFrame();
        const double reach = std::max(m_housingCentre - strip.x(), strip.x() + strip.width() - m_housingCentre);
        cutout = std::max(cutout, 2 * std::ceil(reach));
    }
    m_dashboard->setNotchGeometry(m_dashboard->notchInset(), cutout);
}

} // namespace velmo
