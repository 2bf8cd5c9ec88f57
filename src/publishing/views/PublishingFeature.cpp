/*
 * Joins publishing to the recordings feature: it passes on the publisher and the cloud service,
 * then registers the views in that feature's pane slots.
 */
#include "PublishingFeature.h"

#include "PublishingViews.h"

#include "publishing/PublishingServices.h"
#include "ui/FeatureContext.h"

namespace velmo {

PublishingFeature::PublishingFeature(const FeatureContext& context)
{
    auto& recordings = context.features.get<RecordingFeature>();
    PublishingServices services = PublishingServices::make();
    recordings.setPublishing(std::move(services.publisher), std::move(services.cloudService));
    addPublishingViews(recordings.paneSlots());
}

} // namespace velmo
