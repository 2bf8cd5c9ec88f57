/*
 * Hands the recording feature's pane slots to addStudioViews when the feature is constructed.
 */
#include "StudioFeature.h"

#include "StudioViews.h"

#include "ui/FeatureContext.h"

namespace velmo {

StudioFeature::StudioFeature(const FeatureContext& context)
{
    addStudioViews(context.features.get<RecordingFeature>().paneSlots());
}

} // namespace velmo
