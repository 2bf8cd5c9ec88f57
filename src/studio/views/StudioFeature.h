#pragma once

#include "common/Feature.h"
#include "recording/views/RecordingFeature.h"
#include "ui/FeatureRegistry.h"

namespace velmo {

struct FeatureContext;

// The Studio in the shell: puts its editor in the Recordings page's Studio place. The editing
// session itself belongs to the recordings' controller, which saves a draft before a quit, so
// this makes nothing of its own.
class StudioFeature final : public Feature {
public:
    using Needs = FeatureTypes<RecordingFeature>;

    explicit StudioFeature(const FeatureContext& context);

    void launch(bool /*workspaceUsable*/) override {}
    void shutdown() override {}
};

} // namespace velmo
