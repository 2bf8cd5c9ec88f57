#pragma once

#include <QPalette>

namespace velmo {

// The dashboard's dark colours, used where the black backdrop forces the dark scheme; every
// other case inherits the desktop's palette.
struct DashboardPalette {
    static QPalette dark();
    // Whether a palette reads as dark (its window colour is dark).
    static bool isDark(const QPalette& palette);
};

} // namespace velmo
