#include "calendar/GoogleClientTransport.h"
#include "calendar/VelmoCalendarError.h"

#include "FakeHttpServer.h"
#include "FakeScheduler.h"
#include "QtPrinters.h"
#include "TaskOutcome.h"
#include "Thrown.h"

#include <gtest/gtest.h>

#include <QTcpServer>

using namespace velmo;
using namespace velmo::test;
using Code = VelmoCalendarError::Code;

namespace {

class GoogleClientTransportTest : public ::testing::Test {
protected:
    std::shared_ptr<TaskOutcome<GoogleHttpResponse>> send(const QString& path, std::stop_token stop = {})
    {
        GoogleHttpRequest request;
        request.url = server.url(path);
        return watch(transport.send(request, stop));
    }

    // Sends a request that the server keeps unanswered, and returns once the server has it.
    std::shared_ptr<TaskOutcome<GoogleHttpResponse>>
    sendHeld(const QString& path, double timeout = 0, std::stop_token stop = {}, GoogleClientTransport* via = nullptr)
    {
        FakeHttpResponse held;
        held.hold = true;
        server.script(path, held);
        GoogleHttpRequest request;
        request.url = server.url(path);
        request.timeout = timeout;
        auto outcome = watch((via ? via : &transport)->send(request, stop));
        EXPECT_TRUE(server.waitForCount(path, 1));
        return outcome;
    }

    std::optional<Code> failure(const std::shared_ptr<TaskOutcome<GoogleHttpResponse>>& outcome)
    {
        EXPECT_TRUE(outcome->wait());
        const auto error = outcome->errorAs<VelmoCalendarError>();
        return error ? std::optional<Code>(error->code()) : std::nullopt;
    }

    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakeHttpServer server;
    GoogleClientTransport transport{scheduler};
};

} // namespace

TEST(GoogleClientTransportCheck, StatusesMapToTheirErrors)
{
    const std::pair<int, std::optional<Code>> cases[] = {
        {200, std::nullopt},      {204, std::nullopt},      {299, std::nullopt},      {100, Code::unavailable},
        {302, Code::unavailable}, {304, Code::unavailable}, {400, Code::unavailable}, {401, Code::signIn},
        {403, Code::permission},  {404, Code::removed},     {410, Code::removed},     {409, Code::conflict},
        {412, Code::conflict},    {429, Code::rateLimit},   {500, Code::unavailable}, {503, Code::unavailable},
    };
    for (const auto& [status, expected] : cases) {
        const auto thrown =
            thrownAs<VelmoCalendarError>([&] { GoogleClientTransport::check(status); }, &VelmoCalendarError::code);
        EXPECT_EQ(thrown, expected) << status;
    }
}

TEST_F(GoogleClientTransportTest, ReturnsAnyStatusWithItsBodyAndHeaders)
{
    server.script(QStringLiteral("/a"), FakeHttpResponse::json(200, "{\"ok\":true}"));
    server.script(QStringLiteral("/b"), FakeHttpResponse::json(503, "busy"));
    auto ok = send(QStringLiteral("/a"));
    auto busy = send(QStringLiteral("/b"));
    ASSERT_TRUE(ok->wait());
    ASSERT_TRUE(busy->wait());
    EXPECT_EQ(ok->value->status, 200);
    EXPECT_EQ(ok->value->body, "{\"ok\":true}");
    EXPECT_EQ(ok->value->header("content-type"), "application/json");
    EXPECT_EQ(busy->value->status, 503);
    EXPECT_EQ(busy->value->body, "busy");
}

TEST_F(GoogleClientTransportTest, RedirectIsTheAnswerAndItsLocationIsNeverRequested)
{
    FakeHttpResponse redirect;
    redirect.status = 302;
    redirect.headers = {{"Location", server.url(QStringLiteral("/elsewhere")).toEncoded()}};
    server.script(QStringLiteral("/start"), redirect);
    auto outcome = send(QStringLiteral("/start"));
    ASSERT_TRUE(outcome->wait());
    ASSERT_TRUE(outcome->value);
    EXPECT_EQ(outcome->value->status, 302);
    EXPECT_THROW(GoogleClientTransport::check(outcome->value->status), VelmoCalendarError);
    QTest::qWait(50);
    EXPECT_EQ(server.count(QStringLiteral("/elsewhere")), 0);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(GoogleClientTransportTest, CookiesAreNeitherKeptNorSent)
{
    FakeHttpResponse setting = FakeHttpResponse::text(200, "hi");
    setting.headers.append(std::pair<QByteArray, QByteArray>("Set-Cookie", "session=abc; Path=/"));
    server.script(QStringLiteral("/one"), setting);
    ASSERT_TRUE(send(QStringLiteral("/one"))->wait());
    ASSERT_TRUE(send(QStringLiteral("/two"))->wait());
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_FALSE(server.requests()[1].hasHeader("Cookie"));
}

TEST_F(GoogleClientTransportTest, BodiesOverTheLimitAreRefusedWhileTheyArrive)
{
    const qint64 limit = GoogleClientTransport::maximumBodySize;
    struct Case {
        const char* name;
        qint64 size;
        bool declared;
        bool passes;
        bool compressed;
    };
    const Case cases[] = {
        {"exactly the limit", limit, true, true, false},
        {"one byte more, declared", limit + 1, true, false, false},
        {"exactly the limit, streamed", limit, false, true, false},
        {"one byte more, streamed", limit + 1, false, false, false},
        // The limit is on the body as decoded: a few kilobytes on the wire may decode to more.
        {"exactly the limit, compressed", limit, true, true, true},
        {"one byte more, compressed", limit + 1, true, false, true},
    };
    for (const Case& c : cases) {
        FakeHttpResponse big = FakeHttpResponse::text(200, QByteArray(c.size, 'x'));
        big.undeclaredLength = !c.declared;
        big.gzip = c.compressed;
        server.script(QStringLiteral("/big"), big);
        auto outcome = send(QStringLiteral("/big"));
        ASSERT_TRUE(outcome->wait(20000)) << c.name;
        if (c.passes) {
            ASSERT_TRUE(outcome->value) << c.name;
            EXPECT_EQ(outcome->value->body.size(), c.size) << c.name;
        } else {
            EXPECT_EQ(outcome->errorAs<VelmoCalendarError>()->code(), Code::invalidResponse) << c.name;
        }
    }
}

TEST_F(GoogleClientTransportTest, CompressedAnswersAreDecodedAndBrokenOnesAreNoAnswer)
{
    FakeHttpResponse compressed = FakeHttpResponse::json(200, R"({"items":[]})");
    compressed.gzip = true;
    server.script(QStringLiteral("/gzip"), compressed);
    auto decoded = send(QStringLiteral("/gzip"));
    ASSERT_TRUE(decoded->wait());
    ASSERT_TRUE(decoded->value);
    EXPECT_EQ(decoded->value->body, R"({"items":[]})");
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].header("Accept-Encoding"), "gzip, deflate");

    // Said to be gzip but not, or cut short: no whole answer came.
    FakeHttpResponse garbled = FakeHttpResponse::json(200, "not gzip at all");
    garbled.headers.append(std::pair<QByteArray, QByteArray>("Content-Encoding", "gzip"));
    server.script(QStringLiteral("/garbled"), garbled);
    EXPECT_EQ(failure(send(QStringLiteral("/garbled"))), Code::offline);
}

TEST_F(GoogleClientTransportTest, UnreachableServerIsOffline)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress(QHostAddress::LocalHost), 0));
    const quint16 port = closed.serverPort();
    closed.close();
    GoogleHttpRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    EXPECT_EQ(failure(watch(transport.send(request))), Code::offline);

    // Every attempt is cut off (Qt tries again once on a fresh connection).
    server.route("GET", QStringLiteral("/drop"), [](const FakeHttpRequest&) {
        FakeHttpResponse dropped;
        dropped.drop = true;
        return dropped;
    });
    EXPECT_EQ(failure(send(QStringLiteral("/drop"))), Code::offline);
}

TEST_F(GoogleClientTransportTest, TimeLimitsEndAStalledRequestAsOffline)
{
    // Nothing at all for 30 s.
    auto idle = sendHeld(QStringLiteral("/idle"));
    scheduler.advance(29.9);
    EXPECT_FALSE(idle->done);
    scheduler.advance(0.1);
    EXPECT_EQ(failure(idle), Code::offline);

    // A request's own shorter limit.
    auto shortened = sendHeld(QStringLiteral("/short"), 5);
    scheduler.advance(5);
    EXPECT_EQ(failure(shortened), Code::offline);
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(GoogleClientTransportTest, TotalLimitEndsARequestThatKeepsTrickling)
{
    auto slow = sendHeld(QStringLiteral("/slow"));
    // Progress every 20 s keeps the idle limit away; the whole request still ends at 45 s.
    server.writeHeld("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nab");
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheduler.nextDelay() == 30; }, 5000));
    scheduler.advance(20);
    server.writeHeld("cd");
    // The new progress moves the idle limit to 50 s; the total one at 45 s is next.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheduler.nextDelay() == 25; }, 5000));
    EXPECT_FALSE(slow->done);
    scheduler.advance(24.9);
    EXPECT_FALSE(slow->done);
    scheduler.advance(0.1);
    EXPECT_EQ(failure(slow), Code::offline);
}

TEST_F(GoogleClientTransportTest, StopRequestEndsTheTransferAsCancelled)
{
    std::stop_source stop;
    auto outcome = sendHeld(QStringLiteral("/held"), 0, stop.get_token());
    stop.request_stop();
    EXPECT_EQ(failure(outcome), Code::cancelled);

    // Already stopped: nothing is sent.
    EXPECT_EQ(failure(send(QStringLiteral("/never"), stop.get_token())), Code::cancelled);
    EXPECT_EQ(server.count(QStringLiteral("/never")), 0);
}

TEST_F(GoogleClientTransportTest, DestroyedTransportEndsItsRequestsAsCancelled)
{
    auto owned = std::make_unique<GoogleClientTransport>(scheduler);
    auto outcome = sendHeld(QStringLiteral("/held"), 0, {}, owned.get());
    owned.reset();
    EXPECT_EQ(failure(outcome), Code::cancelled);
}

TEST_F(GoogleClientTransportTest, OnlySecureOrLoopbackAddressesAreUsed)
{
    const char* refused[] = {
        "http://example.com/token", "http://localhost:1/", "file:///etc/passwd",
        "data:text/plain,hello",    "ftp://127.0.0.1/",    "https://user:pass@example.com/",
    };
    for (const char* address : refused) {
        GoogleHttpRequest request;
        request.url = QUrl(QString::fromLatin1(address));
        auto outcome = watch(transport.send(request));
        ASSERT_TRUE(outcome->done) << address;
        EXPECT_EQ(outcome->errorAs<VelmoCalendarError>()->code(), Code::unavailable) << address;
    }
}

TEST_F(GoogleClientTransportTest, HeadersThatWouldStartAnotherLineAreNeverSent)
{
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"If-Match", "\"etag\"\r\nX-Injected: yes"},
        {"Authorization", "Bearer x\nHost: evil.example"},
        {"Authorization", QByteArray("Bearer x\0y", 10)},
        {"X-Injected: yes\r\nIf-Match", "\"etag\""},
    };
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(value.toStdString());
        GoogleHttpRequest request;
        request.url = server.url(QStringLiteral("/header"));
        request.headers = {{"Accept", "application/json"}, {name, value}};
        EXPECT_EQ(failure(watch(transport.send(request))), Code::invalidResponse);
    }
    EXPECT_TRUE(server.requests().isEmpty());
}
