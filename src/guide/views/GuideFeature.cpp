#include "GuideFeature.h"

#include "ui/FeatureContext.h"
#include "ui/PageViews.h"

namespace velmo {

GuideFeature::GuideFeature(const FeatureContext& context, VelmoOnboardingView::Connections connections)
{
    context.pages.setGuide(
        [connections = std::move(connections)](ViewContext& views, std::optional<int> initialStep, QWidget* parent) {
            std::optional<VelmoGuideStep> step;
            if (initialStep)
                step = guideStep(*initialStep);
            return new VelmoOnboardingView(views, connections, step, parent);
        });
}

} // namespace velmo
