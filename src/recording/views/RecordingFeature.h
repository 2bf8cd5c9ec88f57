#pragma once

#include "RecordingsPaneSlots.h"

#include "common/Feature.h"
#include "platform/Scheduler.h"
#include "recording/RecordingAccount.h"
#include "ui/FeatureRegistry.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace velmo {

class RecordingsPane;

class FileRevealer;

class MediaJobs;
class RecordingAccount;
class RecordingDesktop;
class RecordingMediaServices;
class RecordingController;
class RecordingCloudServing;
class RecordingNotchSlots;
class RecordingPublishing;
class RecordingQuitCountdown;
class UrlOpener;
struct FeatureContext;

// Recording in the shell. The controller is made on first use: what never recorded has
// nothing to finish, and the shell's questions (whether the dashboard stays open, whether
// Velmo may quit) are answered without making it.
class RecordingFeature final : public Feature {
public:
    // Takes are the signed-in account's: the feature that offers it is made first.
    using Needs = FeatureTypes<RecordingAccountSource>;

    // How the controller is made; an empty entry makes the real one.
    struct Makers {
        std::function<std::unique_ptr<RecordingController>(const QString& directory, RecordingAccount&,
                                                           bool allowsCapture)>
            recordings;
        // What opens addresses (the website's recordings page); none: the desktop's.
        UrlOpener* opener = nullptr;
    };

    // The account comes from the feature that offers it (`context.features`).
    explicit RecordingFeature(const FeatureContext& context);
    // `account` is the signed-in cloud account as recording asks for it; it outlives the feature.
    RecordingFeature(const FeatureContext& context, RecordingAccount& account);
    ~RecordingFeature() override;

    // What publishing gives the controller when it is made (the feature that offers publishing
    // hands it over at its own construction); none leaves a kept take as its recovery copy.
    void setPublishing(std::shared_ptr<RecordingPublishing> publisher, std::shared_ptr<RecordingCloudServing> cloud);

    // Made on first use.
    RecordingController& controller();
    bool hasController() const { return m_controller != nullptr; }
    // The views of the Recordings page's places; the recording views register theirs here,
    // and the Studio's and publishing's views add theirs.
    RecordingsPaneSlots& paneSlots() { return m_paneSlots; }
    // The recording views' own places: the take in progress and the "New recording" card.
    static void addRecordingViews(RecordingsPaneSlots& slots);

    void launch(bool /*workspaceUsable*/) override {}
    // Cancels and joins every media job that is still there.
    void shutdown() override;
    bool holdsDashboardOpen() const override;
    void dashboardClosing(bool byHover) override;
    NotchSlotSource* notchSlots() override;
    // A quit waits for a take to be kept and published: the Quit command with a countdown the
    // user can cut short, a system request not at all (the upload stops, its take stays).
    QuitReadiness prepareToQuit(QuitRequest request, std::function<void()> done) override;
    bool saveForSessionEnd() override;

private:
    // A list one thread writes and others read.
    class SharedWindows {
    public:
        void set(std::vector<quint64> ids)
        {
            const std::lock_guard lock(m_mutex);
            m_ids = std::move(ids);
        }
        std::vector<quint64> get() const
        {
            const std::lock_guard lock(m_mutex);
            return m_ids;
        }

    private:
        mutable std::mutex m_mutex;
        std::vector<quint64> m_ids;
    };
    // The program's visible top-level windows (X ids).
    static std::vector<quint64> ownWindows();

    // Finishes the work in progress for the quit, then releases everyone who waits for it.
    QCoro::Task<> finishForQuit();
    // Waiting is over: what runs stops at once (RecordingController::quitNow), and the quit
    // goes on once it has, or after `quitNowLimit` seconds whatever still runs.
    void quitNow();
    void releaseQuitWaiters();
    // What a sign-in brings to the recordings: the account, and the library kept in the cloud.
    QCoro::Task<> followSignIn();

    const FeatureContext& m_context;
    RecordingAccount& m_account;
    // The user's browser, unless another opener was given.
    std::unique_ptr<UrlOpener> m_browser;
    std::unique_ptr<FileRevealer> m_revealer;
    UrlOpener* m_opener = nullptr;
    RecordingsPaneSlots m_paneSlots;
    // The page, once made: it takes the keyboard when the user opens it.
    QPointer<RecordingsPane> m_pane;
    std::shared_ptr<SharedWindows> m_ownWindows = std::make_shared<SharedWindows>();
    // The desktop the takes record, from the capture module; it outlives the controller.
    std::unique_ptr<RecordingDesktop> m_desktop;
    std::shared_ptr<RecordingPublishing> m_publisher;
    std::shared_ptr<RecordingCloudServing> m_cloudService;
    // The module's media work, and the run's one set of media jobs that runs it: made with the
    // controller, never at launch. The jobs go first (joined), then what they called.
    std::unique_ptr<RecordingMediaServices> m_media;
    std::unique_ptr<MediaJobs> m_mediaJobs;
    std::unique_ptr<RecordingController> m_controller;
    // What the notch shows of a take, and its controls there.
    std::unique_ptr<RecordingNotchSlots> m_notchSlots;
    // Who waits for the work that finishes before quitting; the work runs once.
    std::vector<std::function<void()>> m_quitWaiters;
    bool m_finishingForQuit = false;
    bool m_quittingNow = false;
    // The Quit command's countdown while it waits; the limit once waiting stopped.
    std::unique_ptr<RecordingQuitCountdown> m_quitCountdown;
    ScheduledWork m_quitLimit;

public:
    // The longest a quit waits for the work it stopped.
    static constexpr double quitNowLimit = 1.5;
    // The Quit command's countdown, while it shows; for tests.
    RecordingQuitCountdown* quitCountdown() const { return m_quitCountdown.get(); }
};

} // namespace velmo
