#pragma once

#include "AppPage.h"

#include "store/Settings.h"

namespace velmo {

// Whether the dashboard is drawn dark: with the black backdrop while docked or on the Tasks
// page; the glass backdrop always inherits the desktop's appearance.
struct DashboardAppearance {
    static bool usesDark(AppPage page, bool attached, AppBackdrop backdrop)
    {
        return backdrop == AppBackdrop::black && (attached || page == AppPage::tasks);
    }
};

} // namespace velmo
