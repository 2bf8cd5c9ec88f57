#include "AppFeatures.h"

#include "AppCoordinator.h"

#include "calendar/views/CalendarViews.h"
#include "clipboard/views/ClipboardFeature.h"
#include "cloud/CloudFeature.h"
#include "notes/views/NotesFeature.h"
#include "ui/PageViews.h"

namespace velmo {

std::vector<std::unique_ptr<Feature>> makeAppFeatures(AppCoordinator& app, PageViews& pages)
{
    std::vector<std::unique_ptr<Feature>> features;
    // One line per subsystem. One with views also registers them, e.g.
    //   features.push_back(std::make_unique<NotesFeature>(app.store(), pages));
    // where the feature calls pages.setSection(WorkspaceSection::notes, …).
    features.push_back(std::make_unique<CloudFeature>(app.cloud()));
    features.push_back(makeCalendarFeature(app.calendar(), app.calendarReminders(), pages));
    features.push_back(std::make_unique<ClipboardFeature>(app.store(), app.isIsolated(), pages, app.views()));
    features.push_back(std::make_unique<NotesFeature>(
        app.store(), pages,
        NotesShell{app.isIsolated(), [&app](bool reviewing) { app.setReviewingNoteTasks(reviewing); }}));
    return features;
}

} // namespace velmo
