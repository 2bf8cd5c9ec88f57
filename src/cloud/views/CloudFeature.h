#pragma once

#include "common/Feature.h"
#include "recording/RecordingAccount.h"
#include "ui/CloudAccountViews.h"
#include "ui/FeatureRegistry.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace velmo {

class AppStore;
class UrlOpener;
class VelmoCloudController;
struct FeatureContext;

// Cloud sync in the shell: the periodic sync runs for the whole session, and the account
// link ("velmo://account") opens the account setup, a sign-in in the browser. Other features
// reach its account section and sign-in as CloudAccountViews.
class CloudFeature final : public Feature, public CloudAccountViews, public RecordingAccountSource {
public:
    using Provides = FeatureTypes<CloudAccountViews, RecordingAccountSource>;

    // How the controller is made; an empty entry makes the real one.
    struct Makers {
        std::function<std::unique_ptr<VelmoCloudController>(AppStore&, bool allowConnection)> cloud;
        // What opens the account page and the backups folder; none: the desktop's.
        UrlOpener* opener = nullptr;
    };

    explicit CloudFeature(const FeatureContext& context);
    ~CloudFeature() override;

    VelmoCloudController& controller() const { return *m_controller; }
    // The account as recording asks for it.
    RecordingAccount& recordingAccount() const override { return *m_recordingAccount; }
    // Work that follows a sign-in, after the workspace is connected, in the order added.
    void addSignInFollowUp(std::function<QCoro::Task<>()> work);

    // The Tasks page when an account is signed in, else a sign-in.
    void openSetup();
    // Signs in through the browser; from the guide, the guide comes back afterwards.
    void signIn() override;
    // The cloud account section, for the Settings page and the guide's connections step.
    QWidget* makeAccountSection(QWidget* parent) override;

    void launch(bool workspaceUsable) override;
    void shutdown() override;
    bool openLink(const QUrl& link) override;

private:
    void makeRecordingAccount();
    QCoro::Task<> signInFlow(bool backToGuide);
    QCoro::Task<> connectWorkspace();

    const FeatureContext& m_context;
    // The user's browser, for the account page; outlives the controller's sign-ins.
    std::unique_ptr<UrlOpener> m_browser;
    UrlOpener* m_opener = nullptr;
    std::unique_ptr<VelmoCloudController> m_controller;
    std::unique_ptr<RecordingAccount> m_recordingAccount;
    std::vector<std::function<QCoro::Task<>()>> m_signInFollowUps;
};

} // namespace velmo
