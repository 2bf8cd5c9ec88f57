#include "recording/RecordingController.h"

#include "cloud/VelmoCloudError.h"
#include "common/SharedFlight.h"

#include "CloudComputer.h"
#include "QtPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;
using Code = VelmoCloudError::Code;

namespace {

// The cloud's recordings function, answering each list request when the test says so.
class ScriptedRecordingsService : public RecordingCloudServing {
public:
    using Answer = SharedFlight<std::vector<CloudRecording>>;

    QCoro::Task<std::vector<CloudRecording>> list(QString token) override
    {
        tokens.push_back(token);
        const auto answer = answers.emplace_back(std::make_shared<Answer>());
        co_await answer->wait();
        co_return answer->value();
    }

    std::vector<QString> tokens;
    std::vector<std::shared_ptr<Answer>> answers;
};

CloudRecording cloudEntry(const QString& title)
{
    return {.id = QUuid::createUuid(),
            .title = title,
            .status = QStringLiteral("ready"),
            .shareToken = QString(64, 'a')};
}

class RecordingCloudLibraryTest : public ::testing::Test {
protected:
    RecordingController& controller(bool signedIn = true)
    {
        if (signedIn)
            computer.keepSession(session);
        VelmoCloudController& cloud = computer.makeController();
        RecordingController::Services services;
        services.clock = &clock;
        services.scheduler = &scheduler;
        services.cloudService = service;
        recordings = RecordingController::make(temp.path() + QStringLiteral("/Velmo/recordings"), &cloud, true,
                                               std::move(services));
        return *recordings;
    }

    QTemporaryDir temp;
    FakeClock clock{Date(1'800'000'000)};
    FakeScheduler scheduler{clock};
    FakeCloudBackend backend;
    CloudComputer computer{temp.path() + QStringLiteral("/Velmo"), clock, scheduler, backend};
    FakeCloudBackend::User user{QUuid::createUuid(), QStringLiteral("someone@example.com")};
    VelmoCloudSession session = computer.newSession(user);
    std::shared_ptr<ScriptedRecordingsService> service = std::make_shared<ScriptedRecordingsService>();
    std::unique_ptr<RecordingController> recordings;
};

TEST_F(RecordingCloudLibraryTest, OnlyTheNewestOfTwoQuickLoadsSettlesTheList)
{
    RecordingController& c = controller();
    QCoro::Task<> first = c.loadLibrary();
    QCoro::Task<> second = c.loadLibrary();
    ASSERT_EQ(service->answers.size(), 2u);
    EXPECT_EQ(service->tokens, (std::vector<QString>(2, QString(session.access_token))));

    service->answers[0]->succeed({cloudEntry(QStringLiteral("Older"))});
    QCoro::waitFor(std::move(first));
    EXPECT_TRUE(c.cloudLibrary().empty()) << "the older request's list is dropped";
    EXPECT_TRUE(c.libraryLoading()) << "until the newest request ends";

    const std::vector<CloudRecording> newest = {cloudEntry(QStringLiteral("Talk")), cloudEntry(QStringLiteral("Demo"))};
    service->answers[1]->succeed(newest);
    QCoro::waitFor(std::move(second));
    EXPECT_EQ(c.cloudLibrary(), newest);
    EXPECT_FALSE(c.libraryLoading());
    EXPECT_FALSE(c.libraryError());
}

TEST_F(RecordingCloudLibraryTest, AnAccountChangeWhileLoadingDropsTheListAndEmptiesTheLibrary)
{
    RecordingController& c = controller();
    QCoro::Task<> loaded = c.loadLibrary();
    service->answers[0]->succeed({cloudEntry(QStringLiteral("Talk"))});
    QCoro::waitFor(std::move(loaded));
    ASSERT_EQ(c.cloudLibrary().size(), 1u);

    QCoro::Task<> late = c.loadLibrary();
    c.accountChanged(std::nullopt); // signed out
    EXPECT_TRUE(c.cloudLibrary().empty());
    service->answers[1]->succeed({cloudEntry(QStringLiteral("Someone else's"))});
    QCoro::waitFor(std::move(late));
    EXPECT_TRUE(c.cloudLibrary().empty());
    EXPECT_FALSE(c.libraryError());
    EXPECT_FALSE(c.libraryLoading());
}

TEST_F(RecordingCloudLibraryTest, FailuresKeepTheListAndShowTheCloudsSentence)
{
    RecordingController& c = controller();
    QCoro::Task<> loaded = c.loadLibrary();
    const std::vector<CloudRecording> kept = {cloudEntry(QStringLiteral("Talk"))};
    service->answers[0]->succeed(kept);
    QCoro::waitFor(std::move(loaded));

    // A rejected session: the list stays, and the cloud account asks for a new sign-in.
    QCoro::Task<> rejected = c.loadLibrary();
    service->answers[1]->fail(std::make_exception_ptr(VelmoCloudError(Code::authentication)));
    QCoro::waitFor(std::move(rejected));
    EXPECT_EQ(c.cloudLibrary(), kept);
    EXPECT_EQ(c.libraryError(), VelmoCloudError::message(Code::authentication));
    EXPECT_FALSE(c.libraryLoading());
    EXPECT_TRUE(computer.controller->requiresSignIn());
}

TEST_F(RecordingCloudLibraryTest, SignedOutTheServiceIsNeverAsked)
{
    RecordingController& c = controller(false);
    QCoro::waitFor(c.loadLibrary());
    EXPECT_TRUE(service->tokens.empty());
    EXPECT_EQ(c.libraryError(), VelmoCloudError::message(Code::authentication));
    EXPECT_FALSE(c.libraryLoading());
}

} // namespace
