// The cloud account as recording asks for it, over the real cloud controller and the fake
// backend: who is signed in and with which token, what a rejected session does, and the
// cloud's own sentences for its failures.
#include "cloud/views/CloudRecordingAccount.h"
#include "recording/RecordingError.h"

#include "cloud/VelmoCloudError.h"

#include "CloudComputer.h"
#include "QtPrinters.h"
#include "TaskOutcome.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;
using Code = VelmoCloudError::Code;

namespace {

// Members are destroyed in reverse order, so the account goes before the computer whose controller
// it was given. The session needs the computer and the user, and must stay below both.
class CloudRecordingAccountTest : public ::testing::Test {
protected:
    // The session has to be stored before the controller is made, which then starts out signed in.
    // A further call replaces the account and leaves earlier references dangling.
    CloudRecordingAccount& account(bool signedIn)
    {
        if (signedIn)
            computer.keepSession(session);
        VelmoCloudController& cloud = computer.makeController();
        // The callbacks just count. The follow-up handed over is dropped without being run, so a
        // test sees that it arrived, not what it does.
        made = std::make_unique<CloudRecordingAccount>(
            cloud,
            CloudRecordingAccount::Shell{.signIn = [this] { ++signIns; },
                                         .addSignInFollowUp = [this](std::function<QCoro::Task<>()>) { ++followUps; }});
        return *made;
    }

    QTemporaryDir temp;
    FakeClock clock{Date(1'800'000'000)};
    FakeScheduler scheduler{clock};
    FakeCloudBackend backend;
    CloudComputer computer{temp.path() + QStringLiteral("/Velmo"), clock, scheduler, backend};
    FakeCloudBackend::User user{QUuid::createUuid(), QStringLiteral("someone@example.com")};
    // Made for each test but stored only by account(true), so a signed-out test has it without the
    // computer knowing of it.
    VelmoCloudSession session = computer.newSession(user);
    std::unique_ptr<CloudRecordingAccount> made;
    int signIns = 0;
    int followUps = 0;
};

TEST_F(CloudRecordingAccountTest, TheSignedInSessionGivesTheUserAndTheToken)
{
    CloudRecordingAccount& a = account(true);
    EXPECT_TRUE(a.isSignedIn());
    EXPECT_EQ(a.email(), user.email);
    EXPECT_EQ(a.userID(), user.id);
    const RecordingAccount::Identity identity = QCoro::waitFor(a.recordingIdentity());
    // Recording gets the id as plain text, without braces and in lower case, while userID() above
    // keeps the QUuid.
    EXPECT_EQ(identity.userID, user.id.toString(QUuid::WithoutBraces).toLower());
    EXPECT_EQ(identity.token, session.access_token);
    EXPECT_EQ(a.website(), backend.url());

    // Both calls must reach the shell exactly once; the account has no sign-in of its own to fall
    // back on here.
    a.signIn();
    a.addSignInFollowUp([]() -> QCoro::Task<> { co_return; });
    EXPECT_EQ(signIns, 1);
    EXPECT_EQ(followUps, 1);
}

TEST_F(CloudRecordingAccountTest, SignedOutTheIdentityAsksToSignInNotToSignInAgain)
{
    CloudRecordingAccount& a = account(false);
    EXPECT_FALSE(a.isSignedIn());
    EXPECT_EQ(a.userID(), std::nullopt);
    // The watcher keeps the exception instead of letting it escape, so the test can first make
    // sure that there is one.
    const auto identity = watch(a.recordingIdentity());
    ASSERT_TRUE(identity->wait());
    ASSERT_TRUE(identity->error);
    try {
        // An exception_ptr can't be inspected directly; throwing it again is the way to check its
        // type along with its sentence.
        std::rethrow_exception(identity->error);
    } catch (const RecordingError& error) {
        EXPECT_EQ(error.errorDescription(), VelmoCloudController::recordingsSignInMessage());
    } catch (...) {
        ADD_FAILURE() << "not the recordings' sign-in sentence";
    }
    // Somebody who never signed in has no session to sign in to again: the cloud's own
    // status keeps asking to sign in.
    a.reportAuthenticationFailure(std::make_exception_ptr(VelmoCloudError(Code::authentication)));
    EXPECT_FALSE(computer.controller->requiresSignIn());
    EXPECT_NE(computer.controller->status(), VelmoCloudError::message(Code::authentication));
    // The failures recording reports as the cloud words them.
    const std::pair<RecordingAccount::Failure, Code> failures[] = {
        {RecordingAccount::Failure::notConfigured, Code::configuration},
        {RecordingAccount::Failure::unavailable, Code::unavailable},
    };
    for (const auto& [kind, code] : failures)
        EXPECT_EQ(VelmoCloudError::codeOf(a.failure(kind)), code);
}

TEST_F(CloudRecordingAccountTest, OnlyARejectedSessionAsksForANewSignIn)
{
    CloudRecordingAccount& a = account(true);
    int changed = 0;
    QObject::connect(&a, &RecordingAccount::changed, [&] { ++changed; });
    // An unreachable service says nothing about the session, so the user stays signed in. The
    // authentication error below is what ends it.
    a.reportAuthenticationFailure(std::make_exception_ptr(VelmoCloudError(Code::unavailable)));
    EXPECT_TRUE(a.isSignedIn());
    a.reportAuthenticationFailure(std::make_exception_ptr(VelmoCloudError(Code::authentication)));
    EXPECT_FALSE(a.isSignedIn());
    EXPECT_TRUE(computer.controller->requiresSignIn());
    // At least one signal is required, not an exact number, as a repeated one does no harm to a
    // page that reads the state afresh.
    EXPECT_GE(changed, 1) << "the page's sign-in offer follows";
}

TEST_F(CloudRecordingAccountTest, AChangeOfAccountReachesRecordingWithTheNewEmail)
{
    CloudRecordingAccount& a = account(false);
    // Comparing the whole list also catches a signal that comes twice or carries no email.
    std::vector<std::optional<QString>> changes;
    QObject::connect(&a, &RecordingAccount::accountChanged,
                     [&](const std::optional<QString>& email) { changes.push_back(email); });
    // Emitted by hand, so no real sign-in is needed. The list is checked right afterwards with no
    // event loop in between, which means the account must pass the signal on at once.
    Q_EMIT computer.controller->accountChanged(QStringLiteral("other@example.com"), QUuid::createUuid());
    EXPECT_EQ(changes, (std::vector<std::optional<QString>>{QStringLiteral("other@example.com")}));
}

} // namespace
