#pragma once

#include "VelmoOnboardingView.h"

#include "common/Feature.h"

namespace velmo {

struct FeatureContext;

// The quick start guide in the shell: it gives the shell's guide window its content, and the
// tray's menu and the Help menu their ways to the guide and to the online guide. The shell's
// onboarding controller owns that window, shows it at first launch and when asked, and
// finishes the guide.
class GuideFeature final : public Feature {
public:
    // The guide's connections step shows the cloud account section and signs in through the
    // feature that offers CloudAccountViews, if one does.
    explicit GuideFeature(const FeatureContext& context);

    void launch(bool) override {}
    void shutdown() override {}
    std::vector<FeatureCommand> commands() const override;

    // The online guide: the website's "guide" page, opened in the browser; nothing without a
    // configured website.
    void openOnlineGuide() const;

private:
    const FeatureContext& m_context;
};

} // namespace velmo
