/*
 * Builds the cloud controller, with the recording account on top of it, and turns shell events
 * such as launch, shutdown, links and sign-in requests into calls on that controller. A sign-in
 * closes the panel and guide, then runs detached: the browser step first, then the page or guide
 * to return to. If it succeeded, the workspace is connected and the registered follow-ups run. The
 * constructor must set the controller before the recording account, which keeps a reference to it.
 */
#include "CloudFeature.h"

#include "CloudRecordingAccount.h"
#include "VelmoCloudSettingsView.h"

#include "cloud/BrowserSignIn.h"
#include "cloud/VelmoCloudController.h"
#include "common/AsyncOutcome.h"
#include "platform/linux/DesktopUrlOpener.h"
#include "store/AppStore.h"
#include "ui/ApplicationControl.h"
#include "ui/EditingSessions.h"
#include "ui/FeatureContext.h"
#include "ui/Messages.h"
#include "ui/Navigation.h"

#include <stop_token>

namespace velmo {

CloudFeature::CloudFeature(const FeatureContext& context) : m_context(context)
{
    const Makers makers = context.makers.get<Makers>();
    // The isolated workspace (--data-directory) never connects: no calendar, no cloud.
    const bool allowConnection = context.allowsCalendarConnection;
    // Made even when a maker supplies its own opener, because the real controller's browser
    // sign-in below uses m_browser directly.
    m_browser = std::make_unique<DesktopUrlOpener>();
    m_opener = makers.opener ? makers.opener : m_browser.get();
    if (makers.cloud) {
        m_controller = makers.cloud(context.store, allowConnection);
        makeRecordingAccount();
        return;
    }
    VelmoCloudController::Dependencies dependencies;
    dependencies.scheduler = &context.scheduler;
    // The browser sign-in opens the account page in the user's browser; cancelling it from
    // the controller stops its listener at once. Each run gets a fresh stop source.
    auto signInStop = std::make_shared<std::stop_source>();
    // Both callbacks share one stop source through the pointer. A stop request cannot be
    // withdrawn, so without a new source here a cancelled sign-in would leave the next one stopped
    // from its start.
    dependencies.browserSignIn = [this, signInStop](const VelmoCloudConfiguration& configuration) {
        *signInStop = std::stop_source();
        BrowserSignIn::Options options;
        options.scheduler = &m_context.scheduler;
        options.stop = signInStop->get_token();
        return BrowserSignIn::signIn(configuration, *m_browser, options);
    };
    dependencies.cancelBrowserSignIn = [signInStop] { signInStop->request_stop(); };
    m_controller = std::make_unique<VelmoCloudController>(context.store, allowConnection, std::move(dependencies));
    makeRecordingAccount();
}

void CloudFeature::makeRecordingAccount()
{
    m_recordingAccount = std::make_unique<CloudRecordingAccount>(
        *m_controller,
        CloudRecordingAccount::Shell{
            .signIn = [this] { signIn(); },
            .addSignInFollowUp = [this](std::function<QCoro::Task<>()> work) { addSignInFollowUp(std::move(work)); }});
}

// Defined here, where VelmoCloudController and UrlOpener are complete types; the header only
// declares them, and the unique_ptr members need them whole to delete them.
CloudFeature::~CloudFeature() = default;

void CloudFeature::addSignInFollowUp(std::function<QCoro::Task<>()> work)
{
    m_signInFollowUps.push_back(std::move(work));
}

void CloudFeature::launch(bool)
{
    m_controller->start();
}

void CloudFeature::shutdown()
{
    m_controller->stop();
}

bool CloudFeature::openLink(const QUrl& link)
{
    // The shell hands over only the links it recognised as Velmo's; the account link is ours.
    if (link.host().compare(QStringLiteral("account"), Qt::CaseInsensitive) != 0)
        return false;
    openSetup();
    return true;
}

void CloudFeature::openSetup()
{
    // An email alone is not enough: an account whose session must be renewed still has one, and
    // goes to the sign-in instead.
    if (m_controller->email() && !m_controller->requiresSignIn())
        m_context.navigation.openPage(AppPage::tasks, {.captureSize = true});
    else
        signIn();
}

void CloudFeature::signIn()
{
    if (m_controller->busy())
        return;
    // Read before closeGuide() below, since afterwards the guide's state no longer tells where the
    // sign-in began.
    const bool backToGuide =
        m_context.application.isGuideShowing() && m_context.store.settings().current().onboardingVersion == 0;
    m_context.editing.flushEditing();
    m_context.application.closePanel();
    m_context.application.closeGuide();
    // The feature lives as long as the application, so the flow may hold it.
    startDetached(signInFlow(backToGuide));
}

QWidget* CloudFeature::makeAccountSection(QWidget* parent)
{
    VelmoCloudSettingsView::Actions actions{
        .beforeAction = [this] { m_context.editing.flushEditing(); },
        .signIn = [this] { signIn(); },
    };
    return new VelmoCloudSettingsView(*m_controller, std::move(actions), *m_opener, parent);
}

QCoro::Task<> CloudFeature::signInFlow(bool backToGuide)
{
    const bool signedIn = co_await m_controller->signInInBrowser();
    // The version is read again because it can change while the browser step is awaited; if it is
    // no longer 0, the outcome is shown on a page instead of in the guide.
    if (backToGuide && m_context.store.settings().current().onboardingVersion == 0) {
        m_context.application.showGuide();
        if (signedIn)
            co_await connectWorkspace();
    } else if (!signedIn) {
        m_context.navigation.openPage(AppPage::settings, {.captureSize = true});
    } else {
        m_context.navigation.openPage(AppPage::tasks, {.captureSize = true});
        m_context.messages.notify(QStringLiteral("Signed in to Velmo"));
        co_await connectWorkspace();
    }
}

QCoro::Task<> CloudFeature::connectWorkspace()
{
    co_await m_controller->ensureWorkspaceConnected();
    // Follow-ups run one at a time and stay in the list, so a later sign-in runs them again. An
    // exception from one, or from the connection above, skips the rest.
    for (const auto& work : m_signInFollowUps)
        co_await work();
}

} // namespace velmo
