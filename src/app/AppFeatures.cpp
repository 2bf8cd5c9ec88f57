#include "AppFeatures.h"

#include "calendar/views/CalendarFeature.h"
#include "clipboard/views/ClipboardFeature.h"
#include "cloud/views/CloudFeature.h"
#include "guide/views/GuideFeature.h"
#include "notch/views/NotchFeature.h"
#include "notes/views/NotesFeature.h"
#include "recording/views/RecordingFeature.h"
#include "settings/views/SettingsFeature.h"
#include "ui/FeatureContext.h"

namespace velmo {

std::vector<std::unique_ptr<Feature>> makeAppFeatures(const FeatureContext& context)
{
    std::vector<std::unique_ptr<Feature>> features;
    // One line per subsystem: the feature makes its controllers from the context, e.g.
    //   features.push_back(std::make_unique<NotesFeature>(context));
    // and one with views registers them in context.pages (pages.setSection(WorkspaceSection::notes, …)).
    auto cloud = std::make_unique<CloudFeature>(context);
    CloudFeature& cloudFeature = *cloud;
    features.push_back(std::move(cloud));
    features.push_back(std::make_unique<CalendarFeature>(context));
    features.push_back(
        std::make_unique<ClipboardFeature>(context.store, context.isIsolated, context.pages, context.views));
    features.push_back(std::make_unique<NotesFeature>(context));
    // Recordings go to the cloud's library: the recording feature follows the cloud's.
    features.push_back(std::make_unique<RecordingFeature>(context, cloudFeature.recordingAccount()));
    // The quick start guide signs in through the cloud's browser flow, and shows the cloud
    // account section as the Settings page does.
    features.push_back(std::make_unique<GuideFeature>(
        context, VelmoOnboardingView::Connections{.signIn = [&cloudFeature] { cloudFeature.signIn(); },
                                                  .cloudAccount =
                                                      [&cloudFeature](ViewContext&, QWidget* parent) {
                                                          return cloudFeature.makeSettingsSection(parent);
                                                      }}));
    auto settings = std::make_unique<SettingsFeature>(context);
    settings->services().cloudSection = [&cloudFeature](QWidget* parent) {
        return cloudFeature.makeSettingsSection(parent);
    };
    features.push_back(std::move(settings));
    // The strip at the notch, which shows what the others give it.
    features.push_back(std::make_unique<NotchFeature>(context));
    return features;
}

} // namespace velmo
