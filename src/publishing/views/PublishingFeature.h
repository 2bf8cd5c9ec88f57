#pragma once

#include "common/Feature.h"
#include "recording/views/RecordingFeature.h"
#include "ui/FeatureRegistry.h"

namespace velmo {

struct FeatureContext;

// Publishing in the shell: hands the recordings what publishing gives them (the publisher of a
// kept take, the cloud's recordings function) and puts its views in the Recordings page's
// places. It makes nothing of its own at launch.
class PublishingFeature final : public Feature {
public:
    using Needs = FeatureTypes<RecordingFeature>;

    explicit PublishingFeature(const FeatureContext& context);

    void launch(bool /*workspaceUsable*/) override {}
    void shutdown() override {}
};

} // namespace velmo
