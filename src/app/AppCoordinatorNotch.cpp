// What keeps the dashboard open against hovering.
#include "AppCoordinator.h"
#include "QuickCaptureController.h"

#include "VelmoPanel.h"

#include "common/Feature.h"
#include "store/AppStore.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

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
    const Settings& settings = m_store.settings().current();
    if (settings.keepOpenWhileEditing && panel() && panel()->isActiveWindow() && isTextInput(panel()->focusWidget()))
        return true;
    // What a subsystem shows (a review, a setup, an editor) may hold it too.
    return std::any_of(m_features.begin(), m_features.end(),
                       [](const std::unique_ptr<Feature>& feature) { return feature->holdsDashboardOpen(); });
}

} // namespace velmo
