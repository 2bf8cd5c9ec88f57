/*
 * Decides whether a window counts as part of the dashboard panel, by a chain of tests in which the
 * first match settles the answer.
 */
#include "DashboardAuxiliaryWindows.h"

#include <QApplication>
#include <QColorDialog>
#include <QWidget>

namespace velmo {

bool DashboardAuxiliaryWindows::contains(const QWidget* window, const QWidget* panel, bool includesColorPanel)
{
    if (!window || window == panel || !window->isVisible())
        return false;
    // Tested before the active window, so a colour dialog that has the focus still counts only
    // when asked for.
    if (qobject_cast<const QColorDialog*>(window))
        return includesColorPanel;
    // A window-modal dialog of the panel is its sheet.
    if (panel && window->windowModality() == Qt::WindowModal && window->parentWidget()
        && window->parentWidget()->window() == panel)
        return true;
    if (QApplication::activeWindow() == window)
        return true;
    const QWidget* current = window;
    // Climbs window by window: for a popup of a panel's dialog, step 0 reaches the dialog and step
    // 1 the panel. The bound ends the climb after eight windows.
    for (int step = 0; step < maximumParentSteps; ++step) {
        const QWidget* parent = current->parentWidget();
        if (!parent)
            return false;
        current = parent->window();
        if (current == panel)
            return true;
    }
    return false;
}

} // namespace velmo
