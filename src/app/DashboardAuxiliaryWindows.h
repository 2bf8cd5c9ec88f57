#pragma once

class QWidget;

namespace velmo {

// Which of the application's other windows belong to the dashboard panel: its dialogs,
// popups and their own children, the active window, and the colour dialog when asked for.
// While such a window is open the panel never closes by hover.
struct DashboardAuxiliaryWindows {
    static constexpr int maximumParentSteps = 8;

    static bool contains(const QWidget* window, const QWidget* panel, bool includesColorPanel);
};

} // namespace velmo
