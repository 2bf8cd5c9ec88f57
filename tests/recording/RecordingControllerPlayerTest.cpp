// The controller's player: made on the media services' engines, paused when the dashboard goes
// and closed when the page is left or a take's files go.
#include "recording/RecordingController.h"
#include "recording/RecordingMediaServices.h"

#include "FakeRecordingAccount.h"
#include "UnscriptedMediaServices.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmo;

namespace {

// Logs calls into a list owned by the services rather than by the engine, because the engine is
// handed over as a unique_ptr and the test keeps no pointer to it. The list must outlive the
// engine.
struct NotingEngine final : RecordingPlayerEngine {
    explicit NotingEngine(QStringList& calls) : calls(calls) {}
    void openMovie(const QString& path, const QString&) override { calls.push_back(QStringLiteral("open ") + path); }
    void openStudio(const RecordingStudioProjectText&, double) override { calls.push_back(QStringLiteral("studio")); }
    void close() override { calls.push_back(QStringLiteral("close")); }
    void play() override { calls.push_back(QStringLiteral("play")); }
    void pause() override { calls.push_back(QStringLiteral("pause")); }
    void seek(double) override { calls.push_back(QStringLiteral("seek")); }
    QStringList& calls;
};

struct NotingServices final : test::UnscriptedMediaServices {
    std::unique_ptr<RecordingPlayerEngine> makePlayer(RecordingPlayerEngine::Events) override
    {
        // The count lets the test tell one engine used again from a second one made.
        ++made;
        return std::make_unique<NotingEngine>(calls);
    }
    int made = 0;
    QStringList calls;
};

} // namespace

TEST(RecordingControllerPlayerTest, ThePlayerPlaysThroughTheMediaServicesAndStopsWithThePage)
{
    QTemporaryDir dir;
    test::FakeRecordingAccount account;
    // Declared before the controller, so it is destroyed after it: the engine the controller's
    // player holds writes into services.calls.
    NotingServices services;
    RecordingController::Services given;
    given.media = &services;
    RecordingController controller(dir.path(), account, true, std::move(given));
    EXPECT_EQ(controller.media(), &services);
    EXPECT_EQ(services.made, 0) << "no engine before something is opened";

    controller.player().openMovie(QStringLiteral("/recordings/take.mov"), QStringLiteral("No."));
    EXPECT_EQ(services.made, 1);
    controller.player().pause();
    EXPECT_EQ(services.calls.last(), QStringLiteral("pause"));
    controller.leavePage();
    // Looks for the close anywhere in the list, so calls that follow it do not matter.
    EXPECT_TRUE(services.calls.contains(QStringLiteral("close")));
    // Still one: leaving the page closed the engine at hand and made no new one.
    EXPECT_EQ(services.made, 1);
}
