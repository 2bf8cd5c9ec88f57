// What keeps the dashboard open against hovering.
#include "AppCoordinator.h"
#include "QuickCaptureController.h"

#include "VelmoPanel.h"

#include "calendar/CalendarController.h"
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

} // namespace velmo
