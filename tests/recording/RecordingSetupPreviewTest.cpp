// The recording setup's live preview and starting over, on a scripted preview and bubble: which
// request wins when choices overtake each other, what a failure leaves, that stops run in the
// order asked, that the real preview lets go of the camera before a take opens it, and when a
// confirmed start-over starts a fresh take.
#include "RecordingTestPeers.h"
#include "recording/RecordingController.h"

#include "common/SharedFlight.h"
#include "common/UuidText.h"
#include "recording/RecordingCameraFeed.h"
#include "recording/RecordingCameraPresenting.h"
#include "recording/RecordingDevicePreview.h"
#include "recording/RecordingDevicePreviewing.h"
#include "recording/RecordingError.h"

#include "FakeCaptureDevices.h"
#include "FakeRecordingAccount.h"
#include "QtPrinters.h"
#include "StoreFixture.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;
using Kind = RecordingPhase::Kind;

namespace {

// Runs ten passes because an event handled in one pass may post another that only a later pass
// sees, as when a resumed coroutine queues its next step. The number is fixed, so a test can also
// check that something has not happened without waiting for it forever.
void runQueued()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

// A preview whose configurations and stops wait at the gates the test sets, call by call.
struct FakePreview final : RecordingDevicePreviewing {
    // Kept as a member because session() hands out a reference, which has to stay valid as long as
    // the preview does.
    RecordingCameraFeed feed;
    bool isReady = false;
    std::vector<QString> calls;
    // Keyed by the call's number, counted from 0 and separately for configures and stops. The
    // gates belong to the test, so each must live until the call waiting at it has gone on; a call
    // without a gate passes straight through.
    std::map<size_t, SharedFlight<bool>*> configureGates;
    std::map<size_t, SharedFlight<bool>*> stopGates;
    // While set, it fails each configure and not just the next, so a second attempt with the
    // microphone alone fails with the same sentence.
    std::optional<QString> failure;
    size_t configures = 0;
    size_t stops = 0;

    RecordingCameraFeed& session() override { return feed; }
    bool ready() const override { return isReady; }
    QCoro::Task<> configure(bool camera, bool microphone, QString cameraID, QString) override
    {
        // Noted before the gate, so the list shows calls that have begun, finished or not. With no
        // camera chosen the text ends in a space, as in "configure camera+mic ", and the expected
        // lists must keep that space. The microphone's ID is left out.
        calls.push_back(
            QStringLiteral("configure %1%2 %3").arg(camera ? "camera" : "-", microphone ? "+mic" : "", cameraID));
        // The counter moves on before the wait, so a configure that begins while this one is held
        // gets its own number and gate. Looking up a number the test did not set yields a null
        // pointer, which means no wait.
        if (SharedFlight<bool>* gate = configureGates[configures++])
            co_await gate->wait();
        // Read only after the gate has opened, so a held configure fails at the moment the test
        // lets it go on.
        if (failure)
            throw RecordingError(*failure);
        // The microphone alone does not make the preview ready. A configure that throws never gets
        // here and leaves the flag as it was.
        isReady = camera;
    }
    QCoro::Task<> stop() override
    {
        // Taken once at the start, so the "begins" and "ends" entries of one stop carry the same
        // number even if another stop begins in between.
        const size_t number = stops++;
        calls.push_back(QStringLiteral("stop %1 begins").arg(number));
        // Cleared before the gate, so a stop that is still held already counts as not ready.
        isReady = false;
        if (SharedFlight<bool>* gate = stopGates[number])
            co_await gate->wait();
        calls.push_back(QStringLiteral("stop %1 ends").arg(number));
    }
};

struct FakeBubble final : RecordingCameraPresenting {
    std::vector<QString> calls;
    bool shown = false;
    void show(RecordingCameraFeed&) override
    {
        calls.push_back(QStringLiteral("show"));
        // Reports a corner only when the bubble goes from closed to shown; showing it again
        // reports nothing. The corner "top-left" differs from the "bottom-right" a new controller
        // starts with, so a test can tell whether the report arrived.
        if (!shown && onMove)
            onMove(QStringLiteral("top-left"));
        shown = true;
    }
    void close() override
    {
        calls.push_back(QStringLiteral("close"));
        shown = false;
    }
};

// Its stop completes at once, so ending a take in these tests does not wait on the engine.
struct DiscardableEngine : RecordingEngine {
    void setPaused(bool) override {}
    QCoro::Task<double> stop() override { co_return 3.0; }
};

// Starting over records what would start the fresh take.
class RestartingController : public RecordingController {
public:
    using RecordingController::RecordingController;
    int freshTakes = 0;
    bool hasConfiguration = true;

protected:
    // The count rises when the returned function is called, not when it is asked for, so a
    // start-over that asks and then declines still leaves 0. The function holds a plain pointer to
    // the controller and must be called while that lives. Casting away const is allowed because
    // make() creates the controllers non-const.
    std::function<void()> freshTake() const override
    {
        if (!hasConfiguration)
            return {};
        auto* self = const_cast<RestartingController*>(this);
        return [self] { ++self->freshTakes; };
    }
};

class RecordingSetupPreviewTest : public StoreFixture {
protected:
    // Hands over the preview and bubble the fixture holds at this moment, so a test that wants
    // fresh ones, or a failure in place from the start, must set them before calling this. Without
    // an account given, the signed-out one is used. The setup is already visible in what it
    // returns.
    std::unique_ptr<RestartingController> make(bool allowsCapture = true, RecordingAccount* account = nullptr)
    {
        RecordingController::Services services;
        services.clock = &clock;
        services.scheduler = &scheduler;
        services.previewCapture = preview;
        services.cameraOverlay = bubble;
        auto made =
            std::make_unique<RestartingController>(temp.path() + QStringLiteral("/recordings"),
                                                   account ? *account : signedOut, allowsCapture, std::move(services));
        made->loadAtStart();
        QObject::connect(&made->take(), &RecordingTake::finished, [this] { ++finished; });
        made->setup().setSetupVisible(true);
        return made;
    }

    FakeRecordingAccount signedOut;
    std::shared_ptr<FakePreview> preview = std::make_shared<FakePreview>();
    std::shared_ptr<FakeBubble> bubble = std::make_shared<FakeBubble>();
    // Counts for every controller made in the test, not per controller, so a loop over cases that
    // expects different counts has to reset it.
    int finished = 0;
};

} // namespace

TEST_F(RecordingSetupPreviewTest, TheChoiceIsPreviewedAndTheBubbleFollowsTheCamera)
{
    struct Case {
        const char* name;
        bool camera;
        QString source;
        std::vector<QString> preview;
        std::vector<QString> bubble;
    };
    // The lists are compared whole, so one call too many fails as well as one missing. In the
    // second case the camera switch is off, yet the source "camera" still has the camera
    // configured and the bubble shown. In the third, both closes count, since the bubble notes a
    // close even when nothing is shown.
    const Case cases[] = {
        {"camera and microphone", true, {}, {QStringLiteral("configure camera+mic ")}, {QStringLiteral("show")}},
        {"a camera-only take with the camera switched off",
         false,
         QStringLiteral("camera"),
         {QStringLiteral("configure camera+mic ")},
         {QStringLiteral("show")}},
        {"the camera off",
         false,
         {},
         {QStringLiteral("configure -+mic ")},
         {QStringLiteral("close"), QStringLiteral("close")}},
    };
    for (const Case& c : cases) {
        preview = std::make_shared<FakePreview>();
        bubble = std::make_shared<FakeBubble>();
        auto controller = make();
        controller->setup().setCamera(c.camera);
        controller->setup().setSelectedSource(c.source);
        QCoro::waitFor(controller->setup().beginSetupPreview());
        EXPECT_EQ(preview->calls, c.preview) << c.name;
        EXPECT_EQ(bubble->calls, c.bubble) << c.name;
        EXPECT_FALSE(controller->setup().previewLoading()) << c.name;
        EXPECT_EQ(controller->status().error(), std::nullopt) << c.name;
    }
    // A new controller whose preview has not begun: no bubble was shown, so no corner was reported
    // and the starting one stands.
    EXPECT_EQ(make()->take().cameraCorner(), QStringLiteral("bottom-right"));
}

TEST_F(RecordingSetupPreviewTest, TurningTheCameraOffClosesTheBubbleBeforeThePreviewChanges)
{
    auto controller = make();
    QCoro::waitFor(controller->setup().configureDevices());
    ASSERT_TRUE(bubble->shown);
    EXPECT_EQ(controller->take().cameraCorner(), QStringLiteral("top-left"))
        << "the bubble's corner reaches the controller";
    SharedFlight<bool> gate;
    // The first configureDevices() was configure 0 and ran ungated; number 1 is the one that
    // switches the camera off.
    preview->configureGates[1] = &gate;
    controller->setup().setCamera(false);
    // A QCoro task runs at once up to its first real wait, so the checks that follow see the
    // change held at the gate: bubble closed, preview still loading, start refused.
    QCoro::Task<> change = controller->setup().configureDevices();
    EXPECT_FALSE(bubble->shown);
    EXPECT_TRUE(controller->setup().previewLoading());
    EXPECT_FALSE(controller->canStart());
    gate.succeed(true);
    QCoro::waitFor(std::move(change));
    EXPECT_FALSE(controller->setup().previewLoading());
    EXPECT_TRUE(controller->canStart());
}

TEST_F(RecordingSetupPreviewTest, ANewerChoiceOrClosingTheCardWinsOverAChoiceStillBeingApplied)
{
    // Two cameras chosen in quick succession: the first ends without touching the bubble or
    // the loading flag, and only the second is shown.
    SharedFlight<bool> first;
    SharedFlight<bool> second;
    // Both gates are set before the controller is made and outlive it. The first choice waits at
    // gate 0 and the second at gate 1, so the test decides which one ends first.
    preview->configureGates[0] = &first;
    preview->configureGates[1] = &second;
    auto controller = make();
    controller->setup().setCameraID(QStringLiteral("cam-a"));
    QCoro::Task<> a = controller->setup().configureDevices();
    controller->setup().setCameraID(QStringLiteral("cam-b"));
    QCoro::Task<> b = controller->setup().configureDevices();
    // The overtaken choice ends while the newer one is still held. If it acted on its result, the
    // bubble would show or the loading flag would drop here.
    first.succeed(true);
    QCoro::waitFor(std::move(a));
    EXPECT_TRUE(bubble->calls.empty());
    EXPECT_TRUE(controller->setup().previewLoading());
    second.succeed(true);
    QCoro::waitFor(std::move(b));
    EXPECT_EQ(bubble->calls, std::vector<QString>{QStringLiteral("show")});
    EXPECT_FALSE(controller->setup().previewLoading());

    // The card closes while a choice is applied: the bubble stays closed.
    SharedFlight<bool> third;
    // Configures 0 and 1 went to the two choices above, so this choice is number 2.
    preview->configureGates[2] = &third;
    controller->setup().setCameraID(QStringLiteral("cam-c"));
    QCoro::Task<> c = controller->setup().configureDevices();
    controller->setup().setSetupVisible(false);
    controller->setup().stopSetupPreview(true);
    third.succeed(true);
    QCoro::waitFor(std::move(c));
    // Gives anything still queued its turn, so that a show arriving late, after the close, would
    // be caught by the checks below.
    runQueued();
    EXPECT_FALSE(bubble->shown);
    EXPECT_EQ(bubble->calls.back(), QStringLiteral("close"));
    EXPECT_FALSE(controller->setup().previewLoading());
}

TEST_F(RecordingSetupPreviewTest, AFailedPreviewShowsItsSentenceAndStopsWithTheBubbleClosed)
{
    struct Case {
        const char* name;
        bool allowsCapture;
        std::optional<QString> failure;
        QString error;
        std::vector<QString> preview;
    };
    // The preview throws both failures as the same error type, with only the sentence differing.
    // Refused access leads to a second configure without the camera, while a camera that could not
    // start goes straight to the stop. With capture switched off the list is empty: the preview is
    // not even asked.
    const Case cases[] = {
        // The microphone is tried alone for the meter; it fails here too, and the preview stops.
        {"camera refused",
         true,
         RecordingDevicePreview::accessMessage(RecordingDevicePreview::Device::camera),
         RecordingDevicePreview::accessMessage(RecordingDevicePreview::Device::camera),
         {QStringLiteral("configure camera+mic "), QStringLiteral("configure -+mic "), QStringLiteral("stop 0 begins"),
          QStringLiteral("stop 0 ends")}},
        {"the camera could not start",
         true,
         RecordingDevicePreview::startMessage(),
         RecordingDevicePreview::startMessage(),
         {QStringLiteral("configure camera+mic "), QStringLiteral("stop 0 begins"), QStringLiteral("stop 0 ends")}},
        {"capture switched off", false, std::nullopt, RecordingSetup::isolatedCaptureMessage(), {}},
    };
    for (const Case& c : cases) {
        preview = std::make_shared<FakePreview>();
        bubble = std::make_shared<FakeBubble>();
        preview->failure = c.failure;
        auto controller = make(c.allowsCapture);
        QCoro::waitFor(controller->setup().configureDevices());
        // Lets the stop that follows a failure reach its end, since the expected list includes
        // "stop 0 ends".
        runQueued();
        EXPECT_EQ(controller->status().error(), c.error) << c.name;
        EXPECT_EQ(preview->calls, c.preview) << c.name;
        EXPECT_FALSE(bubble->shown) << c.name;
        EXPECT_FALSE(controller->setup().previewLoading()) << c.name;
        // Showing the card again never previews with capture switched off.
        if (!c.allowsCapture) {
            QCoro::waitFor(controller->setup().beginSetupPreview());
            EXPECT_TRUE(preview->calls.empty()) << c.name;
        }
    }
}

TEST_F(RecordingSetupPreviewTest, StopsRunInTheOrderAskedAndAPreviewWaitsForThem)
{
    SharedFlight<bool> held;
    // Only the first stop is held. If the second did not wait its turn, it would run through
    // ungated and its entries would show up in the check before the gate opens.
    preview->stopGates[0] = &held;
    auto controller = make();
    const auto firstStop = controller->setup().stopSetupPreview(false);
    const auto secondStop = controller->setup().stopSetupPreview(true);
    QCoro::Task<> configured = controller->setup().configureDevices();
    runQueued();
    EXPECT_EQ(preview->calls, std::vector<QString>{QStringLiteral("stop 0 begins")});
    held.succeed(true);
    // Waiting for the configure alone is enough: it comes behind both stops, so both must have
    // settled by the time it ends.
    QCoro::waitFor(std::move(configured));
    EXPECT_TRUE(firstStop->settled());
    EXPECT_TRUE(secondStop->settled());
    EXPECT_EQ(preview->calls, (std::vector<QString>{QStringLiteral("stop 0 begins"), QStringLiteral("stop 0 ends"),
                                                    QStringLiteral("stop 1 begins"), QStringLiteral("stop 1 ends"),
                                                    QStringLiteral("configure camera+mic ")}));
    EXPECT_TRUE(bubble->shown);
}

TEST_F(RecordingSetupPreviewTest, TheCameraIsFreeOnceTheStopBeforeATakeHasSettled)
{
    // The controller's own preview on a scripted desktop: cameras are exclusive, so the stop a
    // take waits for must have closed the preview's camera stream.
    auto capture = fakeCaptureWithDevices();
    RecordingController::Services services;
    services.clock = &clock;
    services.scheduler = &scheduler;
    // No preview is passed in here, only the scripted devices, so the controller has to make its
    // own. The assertion on devicePreview() below confirms that it did.
    services.capture = capture;
    services.cameraOverlay = bubble;
    RecordingController controller(temp.path() + QStringLiteral("/recordings"), signedOut, true, std::move(services));
    controller.setup().setSetupVisible(true);
    ASSERT_TRUE(controller.setup().devicePreview());
    EXPECT_EQ(controller.setup().cameras().size(), 2u);
    QCoro::waitFor(controller.setup().beginSetupPreview());
    EXPECT_EQ(controller.status().error(), std::nullopt);
    EXPECT_EQ(capture->openCount(FakeMediaCapture::Kind::camera), 1);
    EXPECT_TRUE(bubble->shown);

    const auto stopped = controller.setup().stopSetupPreview(false);
    const QDeadlineTimer deadline(10000);
    // Waits with a limit of ten seconds, so a stop that does not settle fails the test instead of
    // hanging it. Events are processed for what is queued to this thread, and the short sleep
    // leaves time to others.
    while (!stopped->settled() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    ASSERT_TRUE(stopped->settled());
    // Checked only after the stop has settled, because that is the moment a take relies on to open
    // the camera itself.
    EXPECT_EQ(capture->openCount(FakeMediaCapture::Kind::camera), 0);
    EXPECT_EQ(capture->openCount(FakeMediaCapture::Kind::microphone), 0);
    EXPECT_TRUE(bubble->shown) << "the bubble stays for the take's own camera";
}

TEST_F(RecordingSetupPreviewTest, AConfirmedStartOverStartsAFreshTakeOnlyForTheSameSignedInAccount)
{
    // Signed in, with no session user of its own: a take recorded with no account belongs to it.
    FakeRecordingAccount cloud;
    cloud.signedInEmail = QStringLiteral("ada@example.com");
    struct Case {
        const char* name;
        RecordingAccount* cloud;
        std::optional<QString> takeAccount;
        // When false, the take the question was about is stopped and another one begun before the
        // confirmation comes, so the confirmation must not touch the new take.
        bool confirmTheRunningTake;
        int freshTakes;
        bool setupShown;
        bool dismissedFirst = false; // "Keep this take", then a late confirmation
    };
    const Case cases[] = {
        {"same account", &cloud, std::nullopt, true, 1, false},
        {"another account started the take", &cloud, QStringLiteral("0f7c2b4e-1d2a-4c3b-9e8f-7a6b5c4d3e2f"), true, 0,
         true},
        {"nobody signed in", nullptr, std::nullopt, true, 0, true},
        {"a confirmation for a take that has ended", &cloud, std::nullopt, false, 0, false},
        {"a question the user dismissed", &cloud, std::nullopt, true, 0, false, true},
    };
    for (const Case& c : cases) {
        finished = 0;
        auto controller = make(true, c.cloud);
        // make() leaves the setup visible. Hidden here, it can only be visible at the end if the
        // confirmation brought it back.
        controller->setup().setSetupVisible(false);
        const QUuid id = QUuid::createUuid();
        VelmoRecording entry;
        entry.id = id;
        entry.title = QStringLiteral("Starting");
        entry.filename = uuidText(id) + QStringLiteral(".capture.mov");
        entry.cloudAccountID = c.takeAccount;
        // The entry carries the account the take was started with, which is what the cases vary,
        // and it lets the checks at the end see whether the take was removed from the library.
        controller->library().recordings.insert(controller->library().recordings.begin(), entry);
        RecordingTakeTestPeer::beginTake(controller->take(), id, std::make_unique<DiscardableEngine>());
        // Only puts the question; the take runs on until confirmRestart() is called, which leaves
        // room for the steps between the two.
        controller->requestRestart();
        ASSERT_TRUE(controller->take().restartConfirmation()) << c.name;
        if (!c.confirmTheRunningTake) {
            QCoro::waitFor(controller->stop(false));
            RecordingTakeTestPeer::beginTake(controller->take(), QUuid::createUuid(),
                                             std::make_unique<DiscardableEngine>());
        }
        if (c.dismissedFirst) {
            controller->take().dismissRestart();
            EXPECT_EQ(controller->take().restartConfirmationID(), std::nullopt) << c.name;
        }
        QCoro::waitFor(controller->confirmRestart());
        EXPECT_EQ(controller->freshTakes, c.freshTakes) << c.name;
        EXPECT_EQ(controller->setup().setupVisible(), c.setupShown) << c.name;
        // One when the setup comes back, as with another account or nobody signed in. Zero when a
        // fresh take follows or the question was dismissed. For the take that had ended it is one
        // again, but that one comes from stop(false) above and not from the confirmation.
        EXPECT_EQ(finished, c.setupShown ? 1 : c.confirmTheRunningTake ? 0 : 1) << c.name;
        EXPECT_FALSE(controller->take().restartConfirmation()) << c.name;
        // The case whose take had already ended fits neither branch: its take was stopped rather
        // than discarded, so nothing is claimed here about its entry.
        if (c.dismissedFirst) {
            EXPECT_FALSE(controller->take().isIdle()) << c.name << ": the take goes on";
            EXPECT_NE(controller->library().find(id), nullptr) << c.name;
        } else if (c.confirmTheRunningTake) {
            EXPECT_TRUE(controller->take().isIdle()) << c.name << ": the take was discarded";
            EXPECT_EQ(controller->library().find(id), nullptr) << c.name;
        }
    }
}

// An account change and a quit stop a running take; first the setup's preview lets go of the
// devices, and only then is the take stopped.
TEST_F(RecordingSetupPreviewTest, AnAccountChangeOrAQuitLetsThePreviewGoBeforeTheTakeIsStopped)
{
    struct StoppedEngine : RecordingEngine {
        // A reference to the test's own counter, because the engine is moved into the take and the
        // test keeps no pointer to ask it afterwards.
        int& stops;
        explicit StoppedEngine(int& s) : stops(s) {}
        void setPaused(bool) override {}
        QCoro::Task<double> stop() override
        {
            ++stops;
            co_return 3.0;
        }
    };
    const struct {
        const char* name;
        std::function<QCoro::Task<>(RecordingController&)> trigger;
    } cases[] = {
        {"account change",
         [](RecordingController& c) -> QCoro::Task<> {
             // An account change gives nothing to wait for, so this task is finished as soon as
             // the call returns. What the change sets off is seen only by running the queued
             // events, whereas the quit returns a task that can be awaited.
             c.accountChanged(QStringLiteral("grace@example.com"));
             co_return;
         }},
        {"quit", [](RecordingController& c) { return c.finishForTermination(); }},
    };
    for (const auto& c : cases) {
        preview = std::make_shared<FakePreview>();
        bubble = std::make_shared<FakeBubble>();
        auto controller = make();
        QCoro::waitFor(controller->setup().configureDevices());
        ASSERT_TRUE(bubble->shown) << c.name;
        int stops = 0;
        RecordingTakeTestPeer::beginTake(controller->take(), QUuid::createUuid(),
                                         std::make_unique<StoppedEngine>(stops));
        SharedFlight<bool> held;
        // Set after the preview is up and before the trigger, so the first stop asked for, number
        // 0, is the one held. While it is held the take must still be recording and its engine not
        // stopped.
        preview->stopGates[0] = &held;
        QCoro::Task<> triggered = c.trigger(*controller);
        runQueued();
        EXPECT_FALSE(bubble->shown) << c.name;
        EXPECT_EQ(stops, 0) << c.name << ": the take waits for the devices";
        EXPECT_EQ(controller->take().phase().kind, Kind::recording) << c.name;
        held.succeed(true);
        QCoro::waitFor(std::move(triggered));
        // Needed for the account change, whose task ended long before the take did; without it the
        // stop might not have been counted yet.
        runQueued();
        EXPECT_EQ(stops, 1) << c.name;
        EXPECT_TRUE(controller->take().isIdle()) << c.name;
        EXPECT_EQ(finished, 0) << c.name << ": the dashboard is not reopened";
    }
}

TEST_F(RecordingSetupPreviewTest, LeavingThePageClosesTheSetupOnlyWhileNoTakeRuns)
{
    auto controller = make();
    QCoro::waitFor(controller->setup().configureDevices());
    ASSERT_TRUE(bubble->shown);
    RecordingTakeTestPeer::beginTake(controller->take(), QUuid::createUuid(), std::make_unique<DiscardableEngine>());
    // The first of two identical calls: with a take running it must change nothing, and after the
    // take has ended the same call closes the setup.
    controller->leavePage();
    runQueued();
    EXPECT_TRUE(controller->setup().setupVisible()) << "a take keeps its setup";
    EXPECT_EQ(preview->stops, 0u);

    QCoro::waitFor(controller->stop(true));
    controller->leavePage();
    runQueued();
    EXPECT_FALSE(controller->setup().setupVisible());
    // Counted since the controller was made, so one in all means that neither the first
    // leavePage() nor the end of the take stopped the preview.
    EXPECT_EQ(preview->stops, 1u);
    EXPECT_FALSE(bubble->shown);
}
