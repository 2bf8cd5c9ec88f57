#pragma once

#include <QPalette>

namespace velmo {

// Velmo's two palettes. The dark one is also what the black backdrop forces on the dashboard;
// the application as a whole takes the one the desktop's colour scheme asks for.
struct DashboardPalette {
    static QPalette dark();
    static QPalette light();
    // Whether a palette reads as dark (its window colour is dark).
    static bool isDark(const QPalette& palette);
};

} // namespace velmo
