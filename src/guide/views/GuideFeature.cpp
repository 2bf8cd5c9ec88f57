/*
 * Connects the guide to the shell: it registers a factory for the guide window's content and
 * offers menu commands. The factory adapts the cloud feature, if there is one, into the callbacks
 * the onboarding view takes. The commands lead back to ApplicationControl::showGuide or open the
 * website's guide page.
 */
#include "GuideFeature.h"

#include "ui/ApplicationControl.h"
#include "ui/CloudAccountViews.h"
#include "ui/FeatureContext.h"
#include "ui/FeatureRegistry.h"
#include "ui/PageViews.h"

namespace velmo {

// The factory keeps a reference to the feature registry and m_context refers to the caller's
// context, so both must outlive their use here.
GuideFeature::GuideFeature(const FeatureContext& context) : m_context(context)
{
    // The guide window is built once every feature has been made: the cloud is looked for then.
    context.pages.setGuide(
        [&features = context.features](ViewContext& views, std::optional<int> initialStep, QWidget* parent) {
            // Stays empty without a cloud feature; the view then shows a disabled sign-in button.
            VelmoOnboardingView::Connections connections;
            if (CloudAccountViews* cloud = features.find<CloudAccountViews>()) {
                connections.signIn = [cloud] { cloud->signIn(); };
                connections.cloudAccount = [cloud](ViewContext&, QWidget* parent) {
                    return cloud->makeAccountSection(parent);
                };
            }
            // A number outside 0 to 5 leaves this empty, as if no step had been asked for, and the
            // session chooses its own start.
            std::optional<VelmoGuideStep> step;
            if (initialStep)
                step = guideStep(*initialStep);
            return new VelmoOnboardingView(views, connections, step, parent);
        });
}

// hasWebsite is captured by value, so the online guide's enabled state is fixed when the commands
// are made.
std::vector<FeatureCommand> GuideFeature::commands() const
{
    ApplicationControl* application = &m_context.application;
    const auto showGuide = [application] { application->showGuide(); };
    // Without a configured website there is nowhere to go.
    const bool hasWebsite = m_context.website.isValid() && !m_context.website.isEmpty();
    return {{.id = QStringLiteral("statusGuide"),
             .title = QStringLiteral("Quick start guide"),
             .run = showGuide,
             .menu = QStringLiteral("statusMenu"),
             .context = FeatureCommand::Context::global,
             .order = 900},
            {.id = QStringLiteral("showGuide"),
             .title = QStringLiteral("Quick start guide"),
             .run = showGuide,
             .menu = QStringLiteral("helpMenu"),
             .order = 900},
            {.id = QStringLiteral("onlineGuide"),
             .title = QStringLiteral("Online guide"),
             .run = [this] { openOnlineGuide(); },
             .menu = QStringLiteral("helpMenu"),
             .enabled = [hasWebsite] { return hasWebsite; },
             .order = 910}};
}

void GuideFeature::openOnlineGuide() const
{
    // Tested again because this method is public and can be called without the command's enabled
    // check.
    if (!m_context.website.isValid() || m_context.website.isEmpty() || !m_context.openUrl)
        return;
    QUrl guide = m_context.website;
    QString path = guide.path();
    // Adds the slash where it is missing: an empty path gives "/guide", and both "/docs" and
    // "/docs/" give "/docs/guide".
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    guide.setPath(path + QStringLiteral("guide"));
    m_context.openUrl(guide);
}

} // namespace velmo
