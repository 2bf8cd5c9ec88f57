#pragma once

#include "AppPage.h"

#include "store/Settings.h"

namespace velmo {

// Whether the dashboard is drawn dark: with the black backdrop while docked or on any page
// but the Clipboard (which opens under the tray like a menu of the desktop), so that moving
// from Tasks to Completed or Settings never flips the panel to light; the glass backdrop
// always inherits the desktop's appearance.
struct DashboardAppearance {
    static bool usesDark(AppPage page, bool attached, AppBackdrop backdrop)
    {
        return backdrop == AppBackdrop::black && (attached || page != AppPage::clipboard);
    }
};

} // namespace velmo
