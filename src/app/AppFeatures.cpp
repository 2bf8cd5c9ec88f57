#include "AppFeatures.h"

#include "calendar/views/CalendarFeature.h"
#include "clipboard/views/ClipboardFeature.h"
#include "cloud/views/CloudFeature.h"
#include "guide/views/GuideFeature.h"
#include "notch/views/NotchFeature.h"
#include "notes/views/NotesFeature.h"
#include "publishing/views/PublishingFeature.h"
#include "recording/views/RecordingFeature.h"
#include "settings/views/SettingsFeature.h"
#include "studio/views/StudioFeature.h"
#include "ui/FeatureContext.h"
#include "ui/FeatureRegistry.h"
#include "ui/PageViews.h"
#include "workspace/views/WorkspaceFeature.h"

namespace velmo {

void addAppFeatures(FeatureRegistry& registry)
{
    // One line per subsystem, in launch order; a feature that needs another declares it, is
    // made after it and finds it through context.features.
    registry.add<CloudFeature>();
    registry.add<CalendarFeature>();
    registry.add<ClipboardFeature>();
    // The task list and the history, which the dashboard shows itself.
    registry.add<WorkspaceFeature>();
    registry.add<NotesFeature>();
    // Recordings go to the cloud's library.
    registry.add<RecordingFeature>();
    // The Studio editor takes its place on the recordings' page.
    registry.add<StudioFeature>();
    // Publishing hands the recordings its publisher before their controller is made.
    registry.add<PublishingFeature>();
    // The guide and the Settings page show the cloud account section where a feature offers one.
    registry.add<GuideFeature>();
    registry.add<SettingsFeature>();
    // The strip at the notch, which shows what the others give it.
    registry.add<NotchFeature>();
}

std::vector<std::unique_ptr<Feature>> makeAppFeatures(const FeatureContext& context)
{
    FeatureRegistry registry;
    addAppFeatures(registry);
    return registry.make(context);
}

} // namespace velmo
