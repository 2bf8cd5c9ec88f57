#pragma once

#include "VelmoOnboardingView.h"

#include "common/Feature.h"

namespace velmo {

struct FeatureContext;

// The quick start guide in the shell: it gives the shell's guide window its content. The
// shell's onboarding controller owns that window, shows it at first launch and when asked,
// and finishes the guide.
class GuideFeature final : public Feature {
public:
    GuideFeature(const FeatureContext& context, VelmoOnboardingView::Connections connections);

    void launch(bool) override {}
    void shutdown() override {}
};

} // namespace velmo
