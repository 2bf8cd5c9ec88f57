// Quick capture: the small panel that takes a task or a note from anywhere.
#include "AppCoordinator.h"

#include "EventMonitor.h"
#include "QuickCaptureController.h"
#include "QuickCapturePanel.h"

namespace velmo {

QuickCaptureController& AppCoordinator::ensureCaptureController()
{
    if (!m_captureController) {
        m_captureController = std::make_unique<QuickCaptureController>(m_store, m_activation);
        QPointer self(this);
        m_captureController->onPanelCreated = [self](QuickCapturePanel* panel) {
            if (self)
                self->addCommands(panel);
        };
    }
    return *m_captureController;
}

void AppCoordinator::quickCapture()
{
    ensureCaptureController().toggle();
}

void AppCoordinator::newTaskCapture()
{
    flushEditing();
    ensureCaptureController().captureTask(false);
}

void AppCoordinator::newPinnedTaskCapture()
{
    flushEditing();
    ensureCaptureController().captureTask(true);
}

void AppCoordinator::commandNCapture()
{
    // The note command pressed again inside a fresh task capture pins that task instead,
    // without committing anything.
    if (m_captureController && m_captureController->pinFromShortcut())
        return;
    flushEditing();
    ensureCaptureController().captureNote();
}

void AppCoordinator::shutdownKeyMonitorAndCapture()
{
    m_keyboardMonitor.reset();
    if (m_captureController)
        m_captureController->close();
}

} // namespace velmo
