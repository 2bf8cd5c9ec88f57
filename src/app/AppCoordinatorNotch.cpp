// The notch as a hover target: the pointer poll, the click and hide handlers of the notch
// strip, and whether pinned tasks show beside the notch.
#include "AppCoordinator.h"
#include "QuickCaptureController.h"

#include "DashboardAuxiliaryWindows.h"
#include "OnboardingController.h"
#include "VelmoPanel.h"

#include "calendar/CalendarController.h"
#include "notch/NotchController.h"
#include "platform/PointerMonitor.h"
#include "recording/RecordingController.h"
#include "store/AppStore.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace velmo {

namespace {

QRectF grown(const QRectF& rect, double by)
{
    return rect.adjusted(-by, -by, by, by);
}

bool isTextInput(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
           || qobject_cast<const QPlainTextEdit*>(widget);
}

} // namespace

void AppCoordinator::setReviewingNoteTasks(bool reviewing)
{
    if (m_isReviewingNoteTasks == reviewing)
        return;
    m_isReviewingNoteTasks = reviewing;
    Q_EMIT isReviewingNoteTasksChanged();
}

bool AppCoordinator::dashboardIsProtected() const
{
    // In this order; the first that holds decides.
    if (m_dashboardIsResizing)
        return true;
    if (m_taskDrag->draggingTaskID())
        return true;
    if (m_openingTimer.isScheduled())
        return true;
    if (m_navigation->searchPresented())
        return true;
    if (m_captureController && m_captureController->isPanelVisible())
        return true;
    const Settings& settings = m_store.settings();
    if (settings.keepOpenWhileEditing && m_panel && m_panel->isActiveWindow() && isTextInput(m_panel->focusWidget()))
        return true;
    const bool tasksPage = m_navigation->page() == AppPage::tasks;
    if (m_isReviewingNoteTasks && tasksPage && m_navigation->selectedSection() == WorkspaceSection::notes)
        return true;
    if (tasksPage && m_navigation->selectedSection() == WorkspaceSection::recordings && m_recordings
        && (m_recordings->setupVisible() || m_recordings->restartConfirmation() || m_recordings->studioEditingID()))
        return true;
    if (tasksPage && m_navigation->selectedSection() == WorkspaceSection::calendar
        && (m_calendar->hasDraft() || m_calendar->showConnectionSettings()))
        return true;
    return false;
}

void AppCoordinator::checkNotchPointer()
{
    m_hoverMayRest = false;
    if (m_onboardingController && m_onboardingController->isWindowVisible())
        return;
    if (m_menuTrackingDepth != 0 || !m_hoverPolling || !m_notch)
        return;
    const std::optional<QRectF> camera = m_notch->cameraScreenFrame();
    if (!camera)
        return;

    // Costs no round trip to the X server while the pointer has not moved.
    const QPointF pointer = m_environment.screens->pointerLocation();
    PointerMonitor* motion = m_environment.pointerMonitor;
    const std::optional<quint64> serial =
        motion && motion->isMotionWatched() ? std::optional(motion->motionSerial()) : std::nullopt;
    const bool stillPointer = serial && serial == m_lastPointerMotion;
    m_lastPointerMotion = serial;
    const bool inNotch = desktopRectContains(grown(*camera, 1), pointer);
    bool isProtected = dashboardIsProtected();

    bool inMenu = false;
    bool inPanel = false;
    if (m_panel && m_panel->isVisible() && m_navigation->page() != AppPage::clipboard) {
        inPanel = desktopRectContains(grown(m_panel->frame(), 3), pointer);
        inMenu = inPanel;
        // The colour dialog edits the task colour only in Settings with a custom backdrop.
        const bool colorPanel =
            m_navigation->page() == AppPage::settings && m_store.settings().taskBackdrop == TaskBackdrop::custom;
        bool hasAuxiliaryWindow = false;
        for (const QWidget* window : QApplication::topLevelWidgets()) {
            if (!DashboardAuxiliaryWindows::contains(window, m_panel, colorPanel))
                continue;
            hasAuxiliaryWindow = true;
            const QRectF frame = m_environment.screens->fromNative(QRectF(window->frameGeometry()));
            if (desktopRectContains(grown(frame, 6), pointer))
                inMenu = true;
        }
        if (hasAuxiliaryWindow)
            isProtected = true;
        else if (!isProtected)
            isProtected = QApplication::activeModalWidget() != nullptr;
    }

    const double now = m_environment.mediaSeconds();
    const double dismissDelay = m_store.settings().hoverDismissDelay;
    const NotchInteractionState before = m_notchInteraction;
    const NotchHoverAction action = m_notchInteraction.observePointer(inNotch, inMenu, isProtected, now, dismissDelay);
    // The same check again, with the pointer where it is, would find the same: with the
    // dashboard closed and the pointer away from the notch only motion can open it (what
    // protects the panel counts only at the notch); with the dashboard open around the
    // pointer only motion can take the pointer out; open but not yet entered, only the
    // pointer coming in can arm it. Changes made elsewhere, and the panel's own moves and
    // resizes, wake the poll.
    const NotchInteractionState& after = m_notchInteraction;
    const bool closedAway =
        !after.menuIsOpen && !after.hoverSuppressed && !inNotch && !(m_panel && m_panel->isVisible());
    const bool openAround = after.menuIsOpen && after.dismissalArmed && inPanel;
    const bool openNotEntered = after.menuIsOpen && !after.dismissalArmed && !inNotch && !inMenu;
    m_hoverMayRest = action == NotchHoverAction::none && after == before && stillPointer
                     && (closedAway || openAround || openNotEntered);
    if (!m_hoverMayRest)
        wakeHoverPoll();
    switch (action) {
    case NotchHoverAction::open: openPage(AppPage::tasks, {.fromHover = true, .captureSize = true}); break;
    case NotchHoverAction::dismiss: dismissPanel(); break;
    case NotchHoverAction::none: break;
    }
}

void AppCoordinator::hoverTick()
{
    checkNotchPointer();
    if (m_hoverMayRest)
        m_hoverTimer.cancel();
}

void AppCoordinator::wakeHoverPoll()
{
    if (!m_hoverPolling || m_hoverTimer.isScheduled())
        return;
    QPointer self(this);
    m_hoverTimer = m_scheduler.every(0.1, 0.025, [self] {
        if (self)
            self->hoverTick();
    });
}

void AppCoordinator::toggleNotch()
{
    flushEditing();
    if (!m_store.pinnedTasks().empty()) {
        const bool show = !m_isTaskPinned;
        m_store.updateSettings([show](Settings& s) { s.taskPinEnabled = show; });
    }
    m_notchInteraction.suppress();
    wakeHoverPoll();
    dismissPanel();
}

void AppCoordinator::hidePinnedTask(const QUuid& id)
{
    flushEditing();
    if (!m_store.isTaskPinned(id))
        return;
    m_store.toggleTaskPin(id);
    m_notchInteraction.suppress();
    wakeHoverPoll();
    dismissPanel();
}

void AppCoordinator::applyPinPreference(bool enabled, bool hasTask)
{
    const bool shown = enabled && hasTask;
    m_notchInteraction.isTaskPinned = shown;
    if (m_isTaskPinned != shown) {
        m_isTaskPinned = shown;
        Q_EMIT isTaskPinnedChanged();
    }
    if (m_notch) {
        m_notch->presentation().setInterfaceHidden(!shown);
        m_notch->refreshWindows();
    }
}

void AppCoordinator::synchronizePin()
{
    applyPinPreference(m_store.settings().taskPinEnabled, !m_store.tasks().empty());
}

} // namespace velmo
