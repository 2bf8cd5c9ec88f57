/*
 * Drives the cloud client over HTTP against a fake backend that records requests, stores rows and
 * can be told to misbehave. The fixture signs a user in directly at the backend, so that step does
 * not count among the recorded requests. Calls return task outcomes, which a test waits on before
 * it reads the value or the error. Time-outs and token expiry run on a fake clock and scheduler,
 * while network traffic still needs the real event loop. A test therefore moves fake time with
 * `advance` and lets sockets work with `wait` or `qWait`.
 */
#include "cloud/VelmoCloudBackendClient.h"
#include "cloud/VelmoCloudError.h"

#include "FakeCloudBackend.h"
#include "FakeScheduler.h"
#include "QtPrinters.h"
#include "TaskOutcome.h"
#include "WorkspaceSamples.h"

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;
using Code = VelmoCloudError::Code;
using Fault = FakeCloudBackend::Fault;

namespace {

VelmoCloudSnapshot snapshotWith(int tasks)
{
    VelmoCloudSnapshot snapshot;
    for (int i = 0; i < tasks; ++i)
        snapshot.workspace.tasks.push_back(sampleTask(QStringLiteral("Task %1").arg(i)));
    snapshot.workspace.notes = {sampleNote(QStringLiteral("Plan"))};
    return snapshot;
}

// Compared as one exact string, so the order of the query items and the unescaped commas are part
// of what is checked.
const QString fetchTarget = QStringLiteral("/rest/v1/cloud_workspaces?select=revision,payload,updated_at&limit=1");

class VelmoCloudBackendClientTest : public ::testing::Test {
protected:
    // A client for the fake backend; `basePath` is a path of the base address's own.
    std::unique_ptr<VelmoCloudBackendClient> clientAt(const QString& basePath = QString())
    {
        return std::make_unique<VelmoCloudBackendClient>(
            VelmoCloudConfiguration{backend.url(basePath), QString::fromLatin1(FakeCloudBackend::publishableKey)},
            clock, scheduler);
    }

    // Waits for the outcome and reduces it to its cloud error code. Null covers both success and
    // an error of another type, so a test that needs to tell these apart has to look at `value` or
    // `errorAs` itself.
    template <class T>
    std::optional<Code> failure(const std::shared_ptr<TaskOutcome<T>>& outcome)
    {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_TRUE(outcome->wait(20000));
        const auto error = outcome->template errorAs<VelmoCloudError>();
        return error ? std::optional<Code>(error->code()) : std::nullopt;
    }

    // Reads the session's token at the time of the call, so a test that replaces `session` fetches
    // with the new token.
    std::shared_ptr<TaskOutcome<std::optional<VelmoCloudRecord>>> fetch()
    {
        return watch(client->fetch(session.access_token));
    }

    // A signed-in user, and a row holding `stored` for them.
    void storeRow(const VelmoCloudSnapshot& snapshot)
    {
        stored = snapshot;
        // The trip through text gives the backend the JSON as a parser would read it, not the
        // object built in memory.
        backend.putRow(session.user.id, json::parse(json::dump(toJson(snapshot))));
    }

    // The fixed time from which the expected expiry values below are counted.
    FakeClock clock{Date(1'800'000'000)};
    FakeScheduler scheduler{clock};
    FakeCloudBackend backend;
    // Built from `backend`, `clock` and `scheduler`, so it has to be declared after them; it is
    // then also destroyed before them.
    std::unique_ptr<VelmoCloudBackendClient> client = clientAt();
    VelmoCloudSession session = readVelmoCloudSession(backend.signIn({QUuid::createUuid(), {}}));
    VelmoCloudSnapshot stored;
};

} // namespace

TEST_F(VelmoCloudBackendClientTest, EveryCallGoesToTheHostRootWithTheKeyAndItsToken)
{
    // A base address with a path of its own: the targets checked below must start at the host's
    // root, without `/project/base`.
    client = clientAt(QStringLiteral("/project/base/"));
    storeRow(snapshotWith(2));
    auto fetched = fetch();
    ASSERT_TRUE(fetched->wait());
    // Two layers: the outer value says that the call succeeded, the inner one that there was a
    // row.
    ASSERT_TRUE(fetched->value && *fetched->value);
    EXPECT_EQ((*fetched->value)->payload, stored);
    EXPECT_EQ((*fetched->value)->revision, 1);

    auto refreshed = watch(client->refresh(session.refresh_token));
    ASSERT_TRUE(refreshed->wait());
    ASSERT_TRUE(refreshed->value);
    // Signs out with the token from the refresh, which the header check further down expects
    // instead of the session's first one.
    auto loggedOut = watch(client->logout(refreshed->value->access_token));
    ASSERT_TRUE(loggedOut->wait());
    EXPECT_TRUE(loggedOut->value);

    // Each call was waited for before the next began, so the indexes follow the order fetch,
    // refresh, sign-out.
    const QList<FakeHttpRequest>& requests = backend.http.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(QString::fromLatin1(requests[0].target), fetchTarget);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + session.access_token.toUtf8());
    EXPECT_EQ(requests[1].target, "/auth/v1/token?grant_type=refresh_token");
    // A refresh proves itself by the token in its body, so no access token goes with it.
    EXPECT_FALSE(requests[1].hasHeader("Authorization"));
    EXPECT_EQ(json::parse(requests[1].body), Json({{"refresh_token", session.refresh_token.toStdString()}}));
    // The sign-out has no body, yet the same headers.
    EXPECT_EQ(requests[2].target, "/auth/v1/logout?scope=local");
    EXPECT_EQ(requests[2].method, "POST");
    EXPECT_TRUE(requests[2].body.isEmpty());
    EXPECT_EQ(requests[2].header("Authorization"), "Bearer " + refreshed->value->access_token.toUtf8());
    for (const FakeHttpRequest& request : requests) {
        EXPECT_EQ(request.header("apikey"), FakeCloudBackend::publishableKey) << request.target.constData();
        EXPECT_EQ(request.header("Content-Type"), "application/json") << request.target.constData();
        EXPECT_FALSE(request.hasHeader("Cookie"));
    }
}

TEST_F(VelmoCloudBackendClientTest, RefreshRotatesTheTokensAndCompletesTheExpiry)
{
    // With the clock at 1'800'000'000, a lifetime of 120 gives 1'800'000'120, and no expiry at all
    // falls back to 3600 seconds. When both are sent, the absolute time wins over the lifetime.
    const struct {
        std::optional<double> expiresIn;
        std::optional<double> expiresAt;
        double expected;
    } cases[] = {
        {120, std::nullopt, 1'800'000'120},
        {std::nullopt, std::nullopt, 1'800'003'600},
        {120, 1'900'000'000, 1'900'000'000},
    };
    for (const auto& c : cases) {
        backend.expiresIn = c.expiresIn;
        backend.expiresAt = c.expiresAt;
        // Copied before `session` is replaced, so that the old token can still be checked after
        // the refresh.
        const QString used = session.refresh_token;
        auto refreshed = watch(client->refresh(used));
        ASSERT_TRUE(refreshed->wait());
        ASSERT_TRUE(refreshed->value);
        EXPECT_EQ(refreshed->value->expires_at, c.expected);
        EXPECT_EQ(refreshed->value->user.id, session.user.id);
        EXPECT_FALSE(backend.acceptsRefreshToken(used));
        // The next round has to use the new token, since the backend no longer accepts the one
        // just used.
        session = *refreshed->value;
    }
    // A spent refresh token is refused with 400 on an authentication path.
    auto spent = watch(client->refresh(QStringLiteral("spent")));
    EXPECT_EQ(failure(spent), Code::authentication);
}

TEST_F(VelmoCloudBackendClientTest, StatusesMapToTheCloudErrors)
{
    const QString tokenPath = QString::fromLatin1(FakeCloudBackend::tokenPath);
    const QString workspacesPath = QString::fromLatin1(FakeCloudBackend::workspacesPath);
    // The path matters for 400: on the token path it means the sign-in is refused, on the
    // workspace path merely that the service is unavailable. 401 is an authentication error on
    // both.
    const struct {
        int status;
        bool onAuthPath;
        Code expected;
    } cases[] = {
        {400, true, Code::authentication}, {401, true, Code::authentication},  {500, true, Code::unavailable},
        {400, false, Code::unavailable},   {401, false, Code::authentication}, {403, false, Code::authentication},
        {404, false, Code::unavailable},   {500, false, Code::unavailable},    {304, false, Code::unavailable},
    };
    for (const auto& c : cases) {
        backend.http.script(c.onAuthPath ? tokenPath : workspacesPath, FakeHttpResponse::json(c.status, "{}"));
        if (c.onAuthPath)
            EXPECT_EQ(failure(watch(client->refresh(session.refresh_token))), c.expected) << c.status;
        else
            EXPECT_EQ(failure(fetch()), c.expected) << c.status;
    }
}

TEST_F(VelmoCloudBackendClientTest, RedirectsAreUnavailableAndNeverFollowed)
{
    backend.fault = Fault::redirect;
    EXPECT_EQ(failure(fetch()), Code::unavailable);
    EXPECT_EQ(failure(watch(client->save(snapshotWith(1), 0, session.access_token))), Code::unavailable);
    // Gives a wrongly followed redirect time to arrive; without the pause the count could be zero
    // only because it was read too early.
    QTest::qWait(50);
    EXPECT_EQ(backend.http.count(QStringLiteral("/moved")), 0);
    // One request for the fetch and one for the save, so neither was repeated.
    EXPECT_EQ(backend.http.requests().size(), 2);
}

TEST_F(VelmoCloudBackendClientTest, AnswersAreLimitedToSixMebibytes)
{
    storeRow(snapshotWith(1));
    // The limit itself is still allowed; the first refused size is one byte more.
    backend.answerSize = VelmoCloudBackendClient::maximumAnswerSize;
    auto atLimit = fetch();
    ASSERT_TRUE(atLimit->wait(20000));
    ASSERT_TRUE(atLimit->value && *atLimit->value);
    EXPECT_EQ((*atLimit->value)->payload, stored);

    backend.answerSize = VelmoCloudBackendClient::maximumAnswerSize + 1;
    EXPECT_EQ(failure(fetch()), Code::tooLarge);
}

// The limit holds while the body streams in, with or without a declared length, and the status
// is read first: a refusal or an expired session with a large body is still what it says.
TEST_F(VelmoCloudBackendClientTest, TheAnswerLimitHoldsWhileStreamingAndComesAfterTheStatus)
{
    const qint64 limit = VelmoCloudBackendClient::maximumAnswerSize;
    // JSON allows trailing spaces, so "[]" filled up to the wanted size still parses as an empty
    // list. `size` must not be less than the body's own length.
    const auto padded = [](QByteArray body, qint64 size) { return body + QByteArray(size - body.size(), ' '); };
    const QString tokenPath = QString::fromLatin1(FakeCloudBackend::tokenPath);
    const QString workspacesPath = QString::fromLatin1(FakeCloudBackend::workspacesPath);
    const struct {
        const char* name;
        int status;
        bool onAuthPath;
        qint64 size;
        std::optional<Code> expected;
    } cases[] = {
        {"limit", 200, false, limit, std::nullopt},
        {"one byte over", 200, false, limit + 1, Code::tooLarge},
        {"expired session, large body", 401, false, limit + 1, Code::authentication},
        {"refused refresh, large body", 400, true, limit + 1, Code::authentication},
        {"server error, large body", 500, false, limit + 1, Code::unavailable},
    };
    // Without a declared length the client cannot refuse by the header and has to count the bytes
    // as they come in.
    for (const bool declared : {true, false}) {
        for (const auto& c : cases) {
            FakeHttpResponse answer = FakeHttpResponse::json(c.status, padded("[]", c.size));
            answer.undeclaredLength = !declared;
            backend.http.script(c.onAuthPath ? tokenPath : workspacesPath, answer);
            const std::optional<Code> error =
                c.onAuthPath ? failure(watch(client->refresh(session.refresh_token))) : failure(fetch());
            // For the case at the limit the expected null means no cloud error: an empty list is a
            // successful answer without a row.
            EXPECT_EQ(error, c.expected) << c.name << (declared ? ", declared length" : ", streamed");
        }
    }
}

TEST_F(VelmoCloudBackendClientTest, FetchUsesOnlyAValidFirstRow)
{
    // Nothing is stored yet, and a missing row is not an error.
    EXPECT_EQ(failure(fetch()), std::nullopt);
    storeRow(snapshotWith(3));

    backend.fault = Fault::twoRows;
    auto two = fetch();
    ASSERT_TRUE(two->wait());
    ASSERT_TRUE(two->value && *two->value);
    EXPECT_EQ((*two->value)->payload, stored);

    backend.fault = Fault::deletedRow;
    auto none = fetch();
    ASSERT_TRUE(none->wait());
    // The call itself succeeds; only the inner value is empty.
    ASSERT_TRUE(none->value);
    EXPECT_EQ(*none->value, std::nullopt);

    backend.fault = Fault::badPayload;
    EXPECT_EQ(failure(fetch()), Code::invalidData);

    // A row without its time does not decode: the decoder's error, not a cloud error.
    backend.fault.reset();
    backend.http.script(QString::fromLatin1(FakeCloudBackend::workspacesPath),
                        FakeHttpResponse::json(200, "[{\"revision\":1,\"payload\":{}}]"));
    // Checked through `errorAs` because `failure` would return null here, just as for a success.
    auto undecodable = fetch();
    ASSERT_TRUE(undecodable->wait());
    EXPECT_TRUE(undecodable->errorAs<JsonError>());
}

TEST_F(VelmoCloudBackendClientTest, SaveComparesTheRevisionAndSendsNothingInvalid)
{
    const VelmoCloudSnapshot first = snapshotWith(2);
    // Revision 0 stands for "no row yet"; the backend answers with revision 1.
    auto created = watch(client->save(first, 0, session.access_token));
    ASSERT_TRUE(created->wait());
    ASSERT_TRUE(created->value);
    EXPECT_EQ(created->value->revision, 1);
    EXPECT_EQ(created->value->payload, first);
    const Json body = json::parse(backend.http.requests().back().body);
    EXPECT_EQ(body["expected_revision"], 0);
    EXPECT_EQ(body["new_payload"], json::parse(json::dump(toJson(first))));

    // Another device saved first.
    EXPECT_EQ(failure(watch(client->save(snapshotWith(1), 0, session.access_token))), Code::conflict);
    // Expecting revision 1 matches the stored row, so this save goes through and moves it to 2.
    auto next = watch(client->save(snapshotWith(1), 1, session.access_token));
    ASSERT_TRUE(next->wait());
    ASSERT_TRUE(next->value);
    EXPECT_EQ(next->value->revision, 2);

    // Taken after the earlier saves, so an unchanged count proves that the oversized snapshot was
    // refused before anything was sent.
    const qsizetype sent = backend.http.requests().size();
    VelmoCloudSnapshot tooMany;
    tooMany.workspace.notes.assign(20001, sampleNote(QStringLiteral("N")));
    EXPECT_EQ(failure(watch(client->save(tooMany, 2, session.access_token))), Code::invalidData);
    EXPECT_EQ(backend.http.requests().size(), sent);

    backend.fault = Fault::badPayload;
    // The row is still at revision 2, as the refused save never reached it, so the error comes
    // from the answer's payload and not from a conflict.
    EXPECT_EQ(failure(watch(client->save(snapshotWith(1), 2, session.access_token))), Code::invalidData);
}

TEST_F(VelmoCloudBackendClientTest, AHangingBackendIsUnavailableAfterTheTimeOut)
{
    backend.fault = Fault::hang;
    auto hanging = fetch();
    // Fake time may move only once the request has reached the backend, so that the call is under
    // way when the time-out is measured.
    ASSERT_TRUE(backend.http.waitForCount(QString::fromLatin1(FakeCloudBackend::workspacesPath), 1));
    scheduler.advance(VelmoCloudBackendClient::idleTimeout - 1);
    // Lets pending events run, so a call that ended one step too early would show as done.
    QTest::qWait(20);
    EXPECT_FALSE(hanging->done);
    scheduler.advance(1);
    EXPECT_EQ(failure(hanging), Code::unavailable);

    // A client that goes away ends its calls as unavailable.
    auto abandoned = fetch();
    // The count is 2 because the first hanging fetch is included.
    ASSERT_TRUE(backend.http.waitForCount(QString::fromLatin1(FakeCloudBackend::workspacesPath), 2));
    // The backend still hangs and fake time stands still, so only the client's destruction can end
    // this call. `client` is null from here on, and `fetch` must not be called again.
    client.reset();
    EXPECT_EQ(failure(abandoned), Code::unavailable);
}

TEST(VelmoCloudBackendClientAddress, PathsResolveAtTheRootOfTheSameHostOnly)
{
    const QUrl base(QStringLiteral("https://abcd.supabase.co:8443/base/path/"));
    // A null `expected` means the path must be refused. Accepted paths keep the scheme, host and
    // port 8443 but drop the base's own path. A leading `//` would name another host under the URL
    // rules, a full address is refused even for the same host, and `%zz` is not a valid escape.
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/rest/v1/cloud_workspaces?select=revision,payload,updated_at&limit=1",
         "https://abcd.supabase.co:8443/rest/v1/cloud_workspaces?select=revision,payload,updated_at&limit=1"},
        {"/auth/v1/logout?scope=local", "https://abcd.supabase.co:8443/auth/v1/logout?scope=local"},
        {"//elsewhere.example/rest/v1/x", nullptr},
        {"https://evil.example/rest", nullptr},
        {"http://abcd.supabase.co:8443/rest", nullptr},
        {"/rest/v1/%zz", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<QUrl> resolved = VelmoCloudBackendClient::resolve(base, QByteArray(c.path));
        if (c.expected)
            EXPECT_EQ(resolved, QUrl(QString::fromLatin1(c.expected))) << c.path;
        else
            EXPECT_EQ(resolved, std::nullopt) << c.path;
    }
}
