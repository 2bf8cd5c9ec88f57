// What keeps the dashboard open against hovering, the click and hide handlers of the notch
// strip, and whether pinned tasks show beside the notch.
#include "AppCoordinator.h"
#include "QuickCaptureController.h"

#include "OnboardingController.h"
#include "VelmoPanel.h"

#include "calendar/CalendarController.h"
#include "notch/NotchController.h"
#include "recording/RecordingController.h"
#include "store/AppStore.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace velmo {

namespace {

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
    if (m_dashboard->isResizing())
        return true;
    if (m_taskDrag->draggingTaskID())
        return true;
    if (m_dashboard->isAnimatingOpening())
        return true;
    if (m_navigation->searchPresented())
        return true;
    if (m_captureController && m_captureController->isPanelVisible())
        return true;
    const Settings& settings = m_store.settings();
    if (settings.keepOpenWhileEditing && panel() && panel()->isActiveWindow() && isTextInput(panel()->focusWidget()))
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

void AppCoordinator::toggleNotch()
{
    flushEditing();
    if (!m_store.pinnedTasks().empty()) {
        const bool show = !m_isTaskPinned;
        m_store.updateSettings([show](Settings& s) { s.taskPinEnabled = show; });
    }
    m_hover->suppress();
    dismissPanel();
}

void AppCoordinator::hidePinnedTask(const QUuid& id)
{
    flushEditing();
    if (!m_store.isTaskPinned(id))
        return;
    m_store.toggleTaskPin(id);
    m_hover->suppress();
    dismissPanel();
}

void AppCoordinator::applyPinPreference(bool enabled, bool hasTask)
{
    const bool shown = enabled && hasTask;
    m_hover->setTaskPinned(shown);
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
