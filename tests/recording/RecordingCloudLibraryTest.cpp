// The cloud library of the recordings: only the newest request settles the list, a change of
// account drops what an older account's request brings, and failures keep the list, show the
// account's sentence and reach the account.
#include "recording/RecordingCloudLibrary.h"

#include "common/SharedFlight.h"

#include "FakeRecordingAccount.h"
#include "UnscriptedCloudService.h"
#include "QtPrinters.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;

namespace {

// The cloud's recordings function, answering each list request when the test says so.
class ScriptedRecordingsService : public test::UnscriptedCloudService {
public:
    using Answer = SharedFlight<std::vector<CloudRecording>>;

    // Notes the token and adds an unanswered entry before it suspends, so both can be checked as
    // soon as load() returns. The local copy of the shared pointer keeps the answer alive and in
    // place while later requests make the vector grow.
    QCoro::Task<std::vector<CloudRecording>> list(QString token) override
    {
        tokens.push_back(token);
        const auto answer = answers.emplace_back(std::make_shared<Answer>());
        co_await answer->wait();
        co_return answer->value();
    }

    std::vector<QString> tokens;
    // In the order of the requests: answers[1] belongs to the second call of list(), whichever is
    // answered first.
    std::vector<std::shared_ptr<Answer>> answers;
};

// Each call makes a new id, so two entries with one title are still different. Tests keep the
// entry they sent and compare with that.
CloudRecording cloudEntry(const QString& title)
{
    return {.id = QUuid::createUuid(),
            .title = title,
            .status = QStringLiteral("ready"),
            .shareToken = QString(64, 'a')};
}

class RecordingCloudLibraryTest : public ::testing::Test {
protected:
    // The library is built before this sign-in runs, so it has to look at the account at each load
    // and not once at construction.
    RecordingCloudLibraryTest() { account.signInAs(QStringLiteral("someone@example.com")); }

    FakeRecordingAccount account;
    std::shared_ptr<ScriptedRecordingsService> service = std::make_shared<ScriptedRecordingsService>();
    RecordingCloudLibrary library{account, service};
};

TEST_F(RecordingCloudLibraryTest, OnlyTheNewestOfTwoQuickLoadsSettlesTheList)
{
    // A task runs at once up to its first suspension, so both requests have reached the service
    // here and neither has an answer.
    QCoro::Task<> first = library.load();
    QCoro::Task<> second = library.load();
    ASSERT_EQ(service->answers.size(), 2u);
    const QString token = QStringLiteral("token-") + account.user->toString(QUuid::WithoutBraces);
    EXPECT_EQ(service->tokens, (std::vector<QString>(2, token)));

    // The older request is answered first, when the list is still empty, so anything it wrote
    // would show.
    service->answers[0]->succeed({cloudEntry(QStringLiteral("Older"))});
    QCoro::waitFor(std::move(first));
    EXPECT_TRUE(library.list().empty()) << "the older request's list is dropped";
    EXPECT_TRUE(library.loading()) << "until the newest request ends";

    const std::vector<CloudRecording> newest = {cloudEntry(QStringLiteral("Talk")), cloudEntry(QStringLiteral("Demo"))};
    service->answers[1]->succeed(newest);
    QCoro::waitFor(std::move(second));
    EXPECT_EQ(library.list(), newest);
    EXPECT_FALSE(library.loading());
    EXPECT_FALSE(library.error());
}

TEST_F(RecordingCloudLibraryTest, AnAccountChangeWhileLoadingDropsTheListAndEmptiesTheLibrary)
{
    QCoro::Task<> loaded = library.load();
    service->answers[0]->succeed({cloudEntry(QStringLiteral("Talk"))});
    QCoro::waitFor(std::move(loaded));
    ASSERT_EQ(library.list().size(), 1u);

    QCoro::Task<> late = library.load();
    // Taken while the second request is under way; the change of account must raise it by exactly
    // one.
    const int generation = library.generation();
    library.accountChanged();
    EXPECT_EQ(library.generation(), generation + 1);
    EXPECT_TRUE(library.list().empty());
    // The answer comes after the change of account and succeeds, so only the library's own check
    // can keep it out of the list.
    service->answers[1]->succeed({cloudEntry(QStringLiteral("Someone else's"))});
    QCoro::waitFor(std::move(late));
    EXPECT_TRUE(library.list().empty());
    EXPECT_FALSE(library.error());
    // A dropped request reports neither a list nor an error, but it must not leave the library
    // loading for good.
    EXPECT_FALSE(library.loading());
}

TEST_F(RecordingCloudLibraryTest, FailuresKeepTheListShowTheSentenceAndReachTheAccount)
{
    QCoro::Task<> loaded = library.load();
    const std::vector<CloudRecording> kept = {cloudEntry(QStringLiteral("Talk"))};
    service->answers[0]->succeed(kept);
    QCoro::waitFor(std::move(loaded));

    QCoro::Task<> rejected = library.load();
    service->answers[1]->fail(std::make_exception_ptr(FakeRecordingAccount::Failed("The session was rejected.")));
    // The wait would throw if the failure left load(). It has to end up in error() instead, with
    // the earlier list untouched.
    QCoro::waitFor(std::move(rejected));
    EXPECT_EQ(library.list(), kept);
    EXPECT_EQ(library.error(), QStringLiteral("The session was rejected."));
    EXPECT_FALSE(library.loading());
    ASSERT_EQ(account.reported.size(), 1u) << "the account decides whether a new sign-in is needed";

    // A failure of another kind than ours still shows a sentence: the cloud's own.
    QCoro::Task<> odd = library.load();
    // An int is no std::exception, so a handler for that type alone would let it through; the load
    // has to catch everything.
    service->answers[2]->fail(std::make_exception_ptr(42));
    QCoro::waitFor(std::move(odd));
    EXPECT_EQ(library.error(), QString::fromUtf8(FakeRecordingAccount::unavailableSentence));
}

TEST_F(RecordingCloudLibraryTest, SignedOutOrWithoutAServiceNothingIsAsked)
{
    account.signOut();
    QCoro::waitFor(library.load());
    // No token was noted, so the service was not even called; the sentence comes from the account
    // alone.
    EXPECT_TRUE(service->tokens.empty());
    EXPECT_EQ(library.error(), QString::fromUtf8(FakeRecordingAccount::signedOutSentence));
    EXPECT_FALSE(library.loading());

    // The account is still signed out here, yet the sentence is the one for a missing service:
    // that reason takes precedence over the sign-in.
    RecordingCloudLibrary unconfigured(account, nullptr);
    QCoro::waitFor(unconfigured.load());
    EXPECT_EQ(unconfigured.error(), QString::fromUtf8(FakeRecordingAccount::notConfiguredSentence));
}

} // namespace
