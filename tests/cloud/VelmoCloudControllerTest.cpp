#include "CloudComputer.h"

#include "cloud/VelmoCloudError.h"
#include "common/SharedFlight.h"
#include "oauth/OAuthError.h"

#include "QtPrinters.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;
using Code = VelmoCloudError::Code;
using Status = VelmoCloudController::Status;

namespace {

// A browser sign-in that waits until the test settles `answer`.
QCoro::Task<VelmoCloudSession> browserAnswer(std::shared_ptr<SharedFlight<VelmoCloudSession>> answer)
{
    co_await answer->wait();
    co_return answer->value();
}

class VelmoCloudControllerTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    FakeClock clock{Date(1'800'000'000)};
    FakeScheduler scheduler{clock};
    FakeCloudBackend backend;
    CloudComputer computer{temp.path() + QStringLiteral("/Velmo"), clock, scheduler, backend};
    FakeCloudBackend::User user{QUuid::createUuid(), QStringLiteral("someone@example.com")};

    VelmoCloudController& controller() { return *computer.controller; }
    int tokenRequests() const { return backend.count(FakeCloudBackend::tokenPath); }

    // Signed in with a session that has `secondsLeft` of its lifetime (none: no expiry).
    VelmoCloudController& signedInWith(std::optional<double> secondsLeft)
    {
        VelmoCloudSession session = computer.newSession(user);
        session.expires_at =
            secondsLeft ? std::optional<double>(clock.now().secondsSince1970() + *secondsLeft) : std::nullopt;
        computer.keepSession(session);
        return computer.makeController();
    }
};

} // namespace

TEST_F(VelmoCloudControllerTest, StartUpReadsTheSyncStateBeforeTheKeyring)
{
    const QUuid other = QUuid::createUuid();
    const struct {
        const char* name;
        bool allowConnection;
        std::optional<QByteArray> syncState; // none: no file
        bool session;
        bool keyringFails;
        QString status;
        bool keyringRead;
        bool enabled;
    } cases[] = {
        {"isolated", false, std::nullopt, true, false, VelmoCloudError::message(Code::configuration), false, false},
        {"fresh", true, std::nullopt, false, false, VelmoCloudController::message(Status::signInPrompt), true, false},
        {"corrupt sync state", true, QByteArray("{\"enabled\":"), true, false, VelmoCloudError::message(Code::storage),
         false, false},
        {"unreadable keyring", true, std::nullopt, true, true, VelmoCloudError::message(Code::storage), true, false},
        {"connected", true, json::dump(toJson(VelmoCloudLocalState{user.id, true, 3, {}, {}})), true, false,
         VelmoCloudController::message(Status::connectingAtStart), true, true},
        {"connected, no session", true, json::dump(toJson(VelmoCloudLocalState{user.id, true, 3, {}, {}})), false,
         false, VelmoCloudError::message(Code::authentication), true, false},
        {"bound to another account", true, json::dump(toJson(VelmoCloudLocalState{other, true, 3, {}, {}})), true,
         false, VelmoCloudError::message(Code::authentication), true, false},
        {"paused", true, json::dump(toJson(VelmoCloudLocalState{user.id, false, 3, {}, {}})), true, false,
         VelmoCloudController::message(Status::signInPrompt), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(computer.cloudFolder()).removeRecursively();
        computer.secrets.items.clear();
        computer.secrets.failWith.reset();
        if (c.syncState)
            computer.writeCloudFile(QStringLiteral("sync-state.json"), *c.syncState);
        if (c.session)
            computer.keepSession(computer.newSession(user));
        if (c.keyringFails)
            computer.secrets.failWith = SecretStoreError::Kind::locked;
        const int findsBefore = computer.secrets.finds;
        VelmoCloudController& cloud = computer.makeController(c.allowConnection);
        EXPECT_EQ(cloud.status(), c.status);
        EXPECT_EQ(computer.secrets.finds > findsBefore, c.keyringRead);
        EXPECT_EQ(cloud.enabled(), c.enabled);
        EXPECT_FALSE(cloud.requiresSignIn());
        EXPECT_EQ(cloud.configured(), c.allowConnection);
        const bool signedIn = c.keyringRead && c.session && !c.keyringFails;
        EXPECT_EQ(cloud.email(), signedIn ? user.email : std::nullopt);
    }
}

TEST_F(VelmoCloudControllerTest, TheCheckRunsAtStartAndEveryThirtySecondsOnlyWhenConfigured)
{
    computer.bind(user);
    computer.makeController(false);
    controller().start();
    EXPECT_EQ(scheduler.pendingCount(), 0);

    computer.makeController();
    controller().start();
    controller().start();
    ASSERT_TRUE(backend.http.waitForCount(QString::fromLatin1(FakeCloudBackend::workspacesPath), 1));
    QTest::qWait(50);
    EXPECT_EQ(scheduler.pendingCount(), 1);
    scheduler.advance(29.9);
    QTest::qWait(50);
    EXPECT_EQ(backend.count(FakeCloudBackend::workspacesPath), 1);
    scheduler.advance(0.1);
    ASSERT_TRUE(backend.http.waitForCount(QString::fromLatin1(FakeCloudBackend::workspacesPath), 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller().busy(); }));
    EXPECT_EQ(controller().status(), VelmoCloudController::message(Status::synced));

    // Stopped, or released, the controller checks no more.
    controller().stop();
    EXPECT_EQ(scheduler.pendingCount(), 0);
    controller().start();
    computer.controller.reset();
    // The check already on its way (its snapshot being checked away from the main thread) ends
    // quietly at its next step, and nothing is left to run.
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(50);
    EXPECT_EQ(backend.count(FakeCloudBackend::workspacesPath), 2);
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(VelmoCloudControllerTest, TheTokenIsRefreshedWhenLessThanSixtySecondsAreLeft)
{
    const struct {
        std::optional<double> secondsLeft;
        bool refreshed;
    } cases[] = {{61, false}, {60, false}, {59, true}, {0, true}, {std::nullopt, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secondsLeft.value_or(-1));
        VelmoCloudController& cloud = signedInWith(c.secondsLeft);
        const int before = tokenRequests();
        const QString storedToken = computer.vault->read()->access_token;
        auto identity = computer.run(cloud.recordingIdentity());
        ASSERT_TRUE(identity->value);
        EXPECT_EQ(tokenRequests() - before, c.refreshed ? 1 : 0);
        EXPECT_EQ(identity->value->userID, user.id.toString(QUuid::WithoutBraces).toLower());
        EXPECT_EQ(identity->value->token == storedToken, !c.refreshed);
        // The renewed session is what the keyring holds now.
        EXPECT_EQ(computer.vault->read()->access_token, identity->value->token);
        EXPECT_TRUE(backend.userFor(identity->value->token));
    }
}

TEST_F(VelmoCloudControllerTest, CallersNeedingATokenAtOnceShareOneRefresh)
{
    VelmoCloudController& cloud = signedInWith(10);
    auto first = watch(cloud.recordingIdentity());
    auto second = watch(cloud.recordingIdentity());
    ASSERT_TRUE(first->wait());
    ASSERT_TRUE(second->wait());
    ASSERT_TRUE(first->value && second->value);
    EXPECT_EQ(tokenRequests(), 1);
    EXPECT_EQ(first->value->token, second->value->token);
    // The next caller uses the new token without asking again.
    auto third = computer.run(cloud.recordingIdentity());
    EXPECT_EQ(third->value->token, first->value->token);
    EXPECT_EQ(tokenRequests(), 1);
}

TEST_F(VelmoCloudControllerTest, ARefreshThatNoLongerBelongsToTheSessionIsDropped)
{
    const auto kept = [&] { return computer.vault->read()->access_token; };

    // Another session arrived while the refresh was on its way.
    VelmoCloudController& cloud = signedInWith(10);
    auto overtaken = watch(cloud.recordingIdentity());
    const VelmoCloudSession newer = computer.newSession(user);
    cloud.acceptBrowserSession(newer);
    ASSERT_TRUE(overtaken->wait());
    EXPECT_EQ(VelmoCloudError::codeOf(overtaken->error), Code::authentication);
    EXPECT_EQ(kept(), newer.access_token);
    EXPECT_FALSE(cloud.requiresSignIn());

    // The backend answered with another user's session.
    VelmoCloudController& again = signedInWith(10);
    const QString before = kept();
    FakeHttpResponse stranger =
        FakeHttpResponse::json(200, json::dump(backend.signIn({QUuid::createUuid(), QStringLiteral("x@y.z")})));
    backend.http.script(QString::fromLatin1(FakeCloudBackend::tokenPath), stranger);
    auto foreign = computer.run(again.recordingIdentity());
    EXPECT_EQ(VelmoCloudError::codeOf(foreign->error), Code::authentication);
    EXPECT_EQ(kept(), before);

    // A refresh the backend refuses asks the user to sign in again; so does a report of it.
    backend.http.script(QString::fromLatin1(FakeCloudBackend::tokenPath),
                        FakeHttpResponse::json(400, "{\"error\":\"invalid_grant\"}"));
    auto refused = computer.run(again.recordingIdentity());
    EXPECT_EQ(VelmoCloudError::codeOf(refused->error), Code::authentication);
    EXPECT_TRUE(again.requiresSignIn());
    EXPECT_EQ(again.status(), VelmoCloudError::message(Code::authentication));
    EXPECT_EQ(kept(), before);
}

TEST_F(VelmoCloudControllerTest, OnlyAnAuthenticationFailureReportedFromOutsideCountsAndNothingElseChanges)
{
    VelmoCloudController& cloud = signedInWith(3600);
    const QString status = cloud.status();
    cloud.reportAuthenticationFailure(std::make_exception_ptr(VelmoCloudError(Code::unavailable)));
    cloud.reportAuthenticationFailure(std::make_exception_ptr(std::runtime_error("network")));
    EXPECT_EQ(cloud.status(), status);
    EXPECT_FALSE(cloud.requiresSignIn());
    cloud.reportAuthenticationFailure(std::make_exception_ptr(VelmoCloudError(Code::authentication)));
    EXPECT_TRUE(cloud.requiresSignIn());
    auto identity = computer.run(cloud.recordingIdentity());
    EXPECT_EQ(VelmoCloudError::codeOf(identity->error), Code::authentication);
    EXPECT_EQ(tokenRequests(), 0);
}

TEST_F(VelmoCloudControllerTest, ABrowserSignInHandsTheSessionOverOrSaysWhyNot)
{
    const QUuid other = QUuid::createUuid();
    const struct {
        const char* name;
        std::optional<VelmoCloudLocalState> local;
        bool sameUser;
        bool result;
        QString status;
    } cases[] = {
        {"unbound", std::nullopt, true, true, VelmoCloudController::message(Status::signedInConnecting)},
        {"bound and syncing", VelmoCloudLocalState{user.id, true, 2, {}, {}}, true, true,
         VelmoCloudController::message(Status::signedInReady)},
        {"bound and paused", VelmoCloudLocalState{user.id, false, 2, {}, {}}, true, true,
         VelmoCloudController::message(Status::signedInPaused)},
        {"bound to another", VelmoCloudLocalState{other, true, 2, {}, {}}, true, false,
         VelmoCloudError::message(Code::accountMismatch)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(computer.cloudFolder()).removeRecursively();
        computer.secrets.items.clear();
        if (c.local)
            computer.writeLocalState(*c.local);
        const VelmoCloudSession session = computer.newSession(user);
        computer.browserSignIn = [session](const VelmoCloudConfiguration&) -> QCoro::Task<VelmoCloudSession> {
            co_return session;
        };
        VelmoCloudController& cloud = computer.makeController();
        QSignalSpy accounts(&cloud, &VelmoCloudController::accountChanged);
        auto signedIn = computer.run(cloud.signInInBrowser());
        EXPECT_EQ(*signedIn->value, c.result);
        EXPECT_EQ(cloud.status(), c.status);
        EXPECT_FALSE(cloud.busy());
        EXPECT_FALSE(cloud.signingInInBrowser());
        EXPECT_EQ(computer.vault->read().has_value(), c.result);
        EXPECT_EQ(accounts.size(), c.result ? 1 : 0);
        if (c.result) {
            EXPECT_EQ(cloud.email(), user.email);
            EXPECT_EQ(accounts.first().first().value<std::optional<QString>>(), user.email);
        }
    }
}

TEST_F(VelmoCloudControllerTest, CancellingTheBrowserSignInEndsTheWaitAtOnce)
{
    auto answer = std::make_shared<SharedFlight<VelmoCloudSession>>();
    computer.browserSignIn = [answer](const VelmoCloudConfiguration&) { return browserAnswer(answer); };
    VelmoCloudController& cloud = computer.makeController();
    auto signedIn = watch(cloud.signInInBrowser());
    EXPECT_TRUE(cloud.signingInInBrowser());
    EXPECT_EQ(cloud.status(), VelmoCloudController::message(Status::finishInBrowser));
    // A second sign-in while one waits does nothing.
    auto second = computer.run(cloud.signInInBrowser());
    EXPECT_FALSE(*second->value);
    EXPECT_EQ(cloud.status(), VelmoCloudController::message(Status::finishInBrowser));

    cloud.cancelBrowserSignIn();
    ASSERT_TRUE(signedIn->wait());
    EXPECT_FALSE(*signedIn->value);
    EXPECT_EQ(cloud.status(), VelmoCloudController::message(Status::signInCancelled));
    EXPECT_FALSE(cloud.busy());
    EXPECT_FALSE(cloud.signingInInBrowser());
    // The session that arrives afterwards is dropped.
    answer->succeed(computer.newSession(user));
    EXPECT_FALSE(cloud.email());
    EXPECT_FALSE(computer.vault->read());

    // The listener's own cancellation reads the same; any other failure is the cloud's.
    const std::pair<std::exception_ptr, QString> endings[] = {
        {std::make_exception_ptr(OAuthError(OAuthError::Code::cancelled)),
         VelmoCloudController::message(Status::signInCancelled)},
        // The listener's time-out is told in the cloud's words, not the calendar's.
        {std::make_exception_ptr(OAuthError(OAuthError::Code::timeout)), VelmoCloudError::message(Code::unavailable)},
        {std::make_exception_ptr(std::runtime_error("socket")), VelmoCloudError::message(Code::unavailable)},
        {std::make_exception_ptr(VelmoCloudError(Code::keychain)), VelmoCloudError::message(Code::keychain)},
    };
    for (const auto& [error, status] : endings) {
        computer.browserSignIn = [error](const VelmoCloudConfiguration&) -> QCoro::Task<VelmoCloudSession> {
            std::rethrow_exception(error);
            co_return VelmoCloudSession{};
        };
        auto failed = computer.run(cloud.signInInBrowser());
        EXPECT_FALSE(*failed->value);
        EXPECT_EQ(cloud.status(), status);
        EXPECT_FALSE(cloud.requiresSignIn());
    }
}

TEST_F(VelmoCloudControllerTest, WithoutABackendNothingStartsAndSignInChangesNothing)
{
    VelmoCloudController& cloud = computer.makeController(false);
    auto signedIn = computer.run(cloud.signInInBrowser());
    EXPECT_FALSE(*signedIn->value);
    EXPECT_EQ(cloud.status(), VelmoCloudError::message(Code::configuration));
    EXPECT_FALSE(cloud.busy());
    EXPECT_EQ(computer.secrets.finds, 0);
}
