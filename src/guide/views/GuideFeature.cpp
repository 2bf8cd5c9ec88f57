#include "GuideFeature.h"

#include "ui/CloudAccountViews.h"
#include "ui/FeatureContext.h"
#include "ui/FeatureRegistry.h"
#include "ui/PageViews.h"

namespace velmo {

GuideFeature::GuideFeature(const FeatureContext& context)
{
    // The guide window is built once every feature has been made: the cloud is looked for then.
    context.pages.setGuide(
        [&features = context.features](ViewContext& views, std::optional<int> initialStep, QWidget* parent) {
            VelmoOnboardingView::Connections connections;
            if (CloudAccountViews* cloud = features.find<CloudAccountViews>()) {
                connections.signIn = [cloud] { cloud->signIn(); };
                connections.cloudAccount = [cloud](ViewContext&, QWidget* parent) {
                    return cloud->makeAccountSection(parent);
                };
            }
            std::optional<VelmoGuideStep> step;
            if (initialStep)
                step = guideStep(*initialStep);
            return new VelmoOnboardingView(views, connections, step, parent);
        });
}

} // namespace velmo
