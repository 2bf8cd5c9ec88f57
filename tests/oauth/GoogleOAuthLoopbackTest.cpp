#include "oauth/GoogleOAuthLoopback.h"

#include "FakeScheduler.h"
#include "LoopbackFlood.h"
#include "QtPrinters.h"
#include "RawHttpExchange.h"
#include "TaskOutcome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

using namespace velmo;
using namespace velmo::test;
using Code = OAuthError::Code;

namespace {

// Answers are compared whole, headers included. Content-Length has to match the body, here 70
// characters, so rewording the page can change both.
const QByteArray accepted = "HTTP/1.1 200 OK\r\n"
                            "Content-Type: text/html; charset=utf-8\r\n"
                            "Content-Length: 70\r\n"
                            "Cache-Control: no-store\r\n"
                            "Content-Security-Policy: default-src 'none'\r\n"
                            "Connection: close\r\n"
                            "\r\n"
                            "<!doctype html><title>Velmo</title><p>You can return to Velmo now.</p>";
const QByteArray rejected = "HTTP/1.1 400 Bad Request\r\n"
                            "Content-Type: text/html; charset=utf-8\r\n"
                            "Content-Length: 17\r\n"
                            "Cache-Control: no-store\r\n"
                            "Content-Security-Policy: default-src 'none'\r\n"
                            "Connection: close\r\n"
                            "\r\n"
                            "Invalid callback.";

class GoogleOAuthLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 180 seconds on the fake clock; the port is known only once start() has run.
        redirect = loopback.start(180);
        port = loopback.port();
    }

    QByteArray request(const QByteArray& query, const QByteArray& host = {}) const
    {
        // The receiver checks Host, so it defaults to the address it really listens on; a test
        // passes another to be refused. The query follows the slash directly, which lets
        // "favicon.ico" make a different path.
        const QByteArray named = host.isEmpty() ? "127.0.0.1:" + QByteArray::number(port) : host;
        return "GET /" + query + " HTTP/1.1\r\nHost: " + named + "\r\nAccept: text/html\r\n\r\n";
    }

    // Sends one request on its own connection and returns the whole answer.
    QByteArray ask(const QByteArray& bytes) const
    {
        RawHttpExchange exchange(port);
        return exchange.exchange(bytes);
    }

    // Declared in order of use: the scheduler is built from the clock and the loopback from the
    // scheduler, and destruction runs the other way round.
    FakeClock clock;
    FakeScheduler scheduler{clock};
    GoogleOAuthLoopback loopback{QStringLiteral("S1"), scheduler};
    QUrl redirect;
    quint16 port = 0;
};

} // namespace

TEST_F(GoogleOAuthLoopbackTest, ListensOnTheIPv4LoopbackOnly)
{
    EXPECT_NE(port, 0);
    EXPECT_EQ(redirect, QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    // The system's own table of listening sockets: the port is bound to 127.0.0.1 and
    // nothing else, neither a wildcard address nor IPv6.
    const auto listeningOn = [this](const char* table) {
        QFile file(QString::fromLatin1(table));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QStringList addresses;
        // The table writes ports as four upper-case hex digits: 8080 is 1F90.
        const QString portHex = QStringLiteral("%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
        for (const QByteArray& line : file.readAll().split('\n')) {
            // simplified() folds the column padding into single spaces, so the field numbers hold.
            const QList<QByteArray> fields = line.simplified().split(' ');
            // sl, local address:port, remote address:port, state (0A: listening)
            if (fields.size() > 3 && fields[3] == "0A" && fields[1].endsWith(":" + portHex.toLatin1()))
                addresses.append(QString::fromLatin1(fields[1].left(fields[1].indexOf(':'))));
        }
        return addresses;
    };
    EXPECT_EQ(listeningOn("/proc/self/net/tcp"), QStringList{QStringLiteral("0100007F")});
    EXPECT_EQ(listeningOn("/proc/self/net/tcp6"), QStringList{});
}

TEST_F(GoogleOAuthLoopbackTest, ValidCallbackDeliversTheCodeAndClosesTheReceiver)
{
    auto code = watch(loopback.code());
    EXPECT_FALSE(code->done);

    // %2F has to arrive decoded, as the slash in "4/secret".
    EXPECT_EQ(ask(request("?state=S1&code=4%2Fsecret")), accepted);
    ASSERT_TRUE(code->wait());
    EXPECT_EQ(code->value, QStringLiteral("4/secret"));

    // Nothing answers any more: the port is closed.
    RawHttpExchange later(port);
    EXPECT_FALSE(later.waitConnected());
    EXPECT_TRUE(later.refused());
    // Asked again, the code is there at once.
    auto again = watch(loopback.code());
    EXPECT_TRUE(again->done);
    EXPECT_EQ(again->value, QStringLiteral("4/secret"));
}

TEST_F(GoogleOAuthLoopbackTest, InvalidRequestsGet400AndTheWaitGoesOn)
{
    auto code = watch(loopback.code());
    // One reason each: no query, another path, wrong state, no state, state twice, code twice,
    // empty code, a Host by name, POST, and two Host headers. A doubled field is refused even when
    // both values agree, as with state and Host.
    const QByteArray invalid[] = {
        request(""),
        request("favicon.ico"),
        request("?state=S2&code=c"),
        request("?code=c"),
        request("?state=S1&state=S1&code=c"),
        request("?state=S1&code=c&code=d"),
        request("?state=S1&code="),
        request("?state=S1&code=c", "localhost:" + QByteArray::number(port)),
        "POST /?state=S1&code=c HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n",
        "GET /?state=S1&code=c HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
            + "\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n",
    };
    for (const QByteArray& bytes : invalid)
        EXPECT_EQ(ask(bytes), rejected) << bytes.toStdString();
    EXPECT_FALSE(code->done);

    EXPECT_EQ(ask(request("?state=S1&code=good")), accepted);
    ASSERT_TRUE(code->wait());
    EXPECT_EQ(code->value, QStringLiteral("good"));
}

TEST_F(GoogleOAuthLoopbackTest, DeclinedCallbackGets200AndEndsAsCancelled)
{
    auto code = watch(loopback.code());
    // A refusal by the user with the right state is a valid callback: the browser gets the normal
    // page, while the waiting side gets an error.
    EXPECT_EQ(ask(request("?error=access_denied&state=S1")), accepted);
    ASSERT_TRUE(code->wait());
    EXPECT_EQ(code->errorAs<OAuthError>()->code(), Code::cancelled);
}

TEST_F(GoogleOAuthLoopbackTest, RequestSplitOverPacketsIsAssembled)
{
    auto code = watch(loopback.code());
    RawHttpExchange exchange(port);
    ASSERT_TRUE(exchange.waitConnected());
    const QByteArray whole = request("?state=S1&code=split");
    // Seven bytes at a time cuts through the request line and headers; the short wait runs the
    // event loop, so the receiver can see partial requests.
    for (qsizetype at = 0; at < whole.size(); at += 7) {
        exchange.send(whole.mid(at, 7));
        QTest::qWait(1);
    }
    ASSERT_TRUE(exchange.waitClosed());
    EXPECT_EQ(exchange.received(), accepted);
    ASSERT_TRUE(code->wait());
    EXPECT_EQ(code->value, QStringLiteral("split"));
}

TEST_F(GoogleOAuthLoopbackTest, OversizedRequestIsDroppedWithoutAnswer)
{
    RawHttpExchange exchange(port);
    ASSERT_TRUE(exchange.waitConnected());
    // No empty line within 8,192 bytes.
    exchange.send("GET /?state=S1&code=c HTTP/1.1\r\nX-Padding: " + QByteArray(8200, 'a'));
    ASSERT_TRUE(exchange.waitClosed());
    EXPECT_TRUE(exchange.received().isEmpty());
    // Dropping one connection does not end the wait.
    EXPECT_FALSE(loopback.isFinished());
    // At exactly the limit a request is still read.
    const QByteArray head =
        "GET /?state=S1&code=edge HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\nX-Padding: ";
    // The padding fills what the head and the 4 bytes of the closing empty line leave, for 8,192
    // in total.
    const QByteArray atLimit = head + QByteArray(8192 - head.size() - 4, 'a') + "\r\n\r\n";
    ASSERT_EQ(atLimit.size(), 8192);
    EXPECT_EQ(ask(atLimit), accepted);
}

TEST_F(GoogleOAuthLoopbackTest, IdleConnectionsCloseAfterFiveSecondsAndANinthTakesTheOldestPlace)
{
    std::vector<std::unique_ptr<RawHttpExchange>> idle;
    for (int i = 0; i < GoogleOAuthLoopback::maximumConnections; ++i) {
        idle.push_back(std::make_unique<RawHttpExchange>(port));
        ASSERT_TRUE(idle.back()->waitConnected());
        // Waits until the receiver has counted the connection, so the order of arrival, and with
        // it the oldest, is certain.
        ASSERT_TRUE(QTest::qWaitFor([&] { return loopback.openConnections() == i + 1; }, 5000));
    }
    // Sets the ninth one second apart from the first eight, which expire at 5 while it may live
    // until 6.
    scheduler.advance(1);
    // The ninth closes the oldest of the connections that sent nothing, and only that one.
    RawHttpExchange ninth(port);
    ASSERT_TRUE(ninth.waitConnected());
    ASSERT_TRUE(idle.front()->waitClosed());
    EXPECT_TRUE(idle.front()->received().isEmpty());
    EXPECT_EQ(loopback.openConnections(), 8);
    for (std::size_t i = 1; i < idle.size(); ++i)
        EXPECT_FALSE(idle[i]->closed()) << i;

    // 1 + 3.9 = 4.9 seconds: seven of the first connections and the ninth make 8. Another 0.1
    // reaches 5.0 and closes the seven.
    scheduler.advance(3.9);
    EXPECT_EQ(loopback.openConnections(), 8);
    scheduler.advance(0.1);
    for (std::size_t i = 1; i < idle.size(); ++i) {
        EXPECT_TRUE(idle[i]->waitClosed());
        EXPECT_TRUE(idle[i]->received().isEmpty());
    }
    // The ninth came later and lives its own five seconds.
    EXPECT_EQ(loopback.openConnections(), 1);
    EXPECT_FALSE(ninth.closed());
    // The receiver still waits for its callback.
    EXPECT_EQ(ask(request("?state=S1&code=late")), accepted);
}

TEST_F(GoogleOAuthLoopbackTest, ConnectionsThatBeganACallbackKeepTheirPlaces)
{
    // Eight connections each hold the request line of a callback with our state, their
    // headers still to come, beside others that sent nothing useful.
    std::vector<std::unique_ptr<RawHttpExchange>> useless;
    // None of these counts as a callback begun: nothing sent, a request line cut off, another
    // state, and no query at all.
    const QByteArray uselessStarts[] = {"", "GET /?state=S1&co", "GET /?state=S2&code=c HTTP/1.1\r\nHost: x",
                                        "GET / HTTP/1.1\r\n"};
    for (const QByteArray& start : uselessStarts) {
        useless.push_back(std::make_unique<RawHttpExchange>(port));
        ASSERT_TRUE(useless.back()->waitConnected());
        useless.back()->send(start);
    }
    std::vector<std::unique_ptr<RawHttpExchange>> begun;
    // Four useless connections are open, so the first four here fill the eight places and the next
    // four must push the useless ones out.
    for (int i = 0; i < GoogleOAuthLoopback::maximumConnections; ++i) {
        begun.push_back(std::make_unique<RawHttpExchange>(port));
        ASSERT_TRUE(begun.back()->waitConnected());
        begun.back()->send("GET /?state=S1&code=c" + QByteArray::number(i) + " HTTP/1.1\r\n");
        // Gives the receiver time to read the request line before the next connection asks for a
        // place.
        QTest::qWait(5);
    }
    for (auto& exchange : useless)
        EXPECT_TRUE(exchange->waitClosed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return loopback.openConnections() == 8; }, 5000));

    // With every place taken by a callback under way, a ninth is refused: the limit holds.
    RawHttpExchange ninth(port);
    ninth.waitConnected();
    ninth.send(request("?state=S1&code=c"));
    ASSERT_TRUE(ninth.waitClosed());
    EXPECT_TRUE(ninth.received().isEmpty());
    for (auto& exchange : begun)
        EXPECT_FALSE(exchange->closed());

    // The first to finish its request wins.
    begun[3]->send("Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n");
    // Watching only now is enough, as the outcome is kept; "c" plus index 3 gives "c3".
    auto code = watch(loopback.code());
    ASSERT_TRUE(code->wait());
    EXPECT_EQ(code->value, QStringLiteral("c3"));
    ASSERT_TRUE(begun[3]->waitClosed());
    EXPECT_EQ(begun[3]->received(), accepted);
}

TEST_F(GoogleOAuthLoopbackTest, TheCallbackIsAnsweredDuringALocalFlood)
{
    auto code = watch(loopback.code());
    // Sixteen threads keep connections open, drip request lines or drip headers, and open
    // the next connection as soon as one is closed. No connection ever times out here: the
    // scheduler's time stands still.
    LoopbackFlood flood(port);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Full places and more than 32 flood connections mean the callback meets a flood well
            // under way, not one just starting.
            return loopback.openConnections() == GoogleOAuthLoopback::maximumConnections && flood.connections() > 32;
        },
        10'000));

    // A browser that tries once is answered, and the code is delivered.
    auto answer = browserExchange(port, request("?state=S1&code=4%2Fflooded"));
    // Polls instead of calling get() at once: blocking here would stop the event loop that serves
    // the receiver.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10'000));
    EXPECT_EQ(answer.get(), accepted);
    ASSERT_TRUE(code->wait());
    EXPECT_EQ(code->value, QStringLiteral("4/flooded"));
}

TEST_F(GoogleOAuthLoopbackTest, TimeoutEndsTheWaitAndAfterwardsNothingListens)
{
    auto code = watch(loopback.code());
    // Time counts from start(180) in SetUp: 179.9 is still short, and 0.1 more reaches the limit.
    scheduler.advance(179.9);
    EXPECT_FALSE(code->done);
    scheduler.advance(0.1);
    ASSERT_TRUE(code->wait());
    EXPECT_EQ(code->errorAs<OAuthError>()->code(), Code::timeout);
    RawHttpExchange later(port);
    EXPECT_FALSE(later.waitConnected());
}

TEST(GoogleOAuthLoopbackLimits, ZeroTimeoutStillWaitsFiftyMilliseconds)
{
    FakeClock clock;
    FakeScheduler scheduler(clock);
    GoogleOAuthLoopback loopback(QStringLiteral("S"), scheduler);
    loopback.start(0);
    // The requested 0 is raised to a minimum of 0.05 seconds instead of ending the wait inside
    // start().
    EXPECT_NEAR(scheduler.nextDelay(), 0.05, 1e-6);
    scheduler.advance(0.05);
    EXPECT_TRUE(loopback.isFinished());
    auto code = watch(loopback.code());
    EXPECT_EQ(code->errorAs<OAuthError>()->code(), Code::timeout);
    // A finished loopback cannot be started again.
    EXPECT_THROW(loopback.start(10), OAuthError);
}

TEST_F(GoogleOAuthLoopbackTest, FirstFinishWins)
{
    RawHttpExchange open(port);
    ASSERT_TRUE(open.waitConnected());
    // finish() must meet a connection the receiver has already accepted, or closing it would not
    // be tested.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loopback.openConnections() == 1; }, 5000));

    loopback.finish(QStringLiteral("first"));
    EXPECT_EQ(loopback.openConnections(), 0);
    EXPECT_TRUE(open.waitClosed());
    // Ignored, since the first outcome stands.
    loopback.finish(OAuthError(Code::cancelled));
    auto code = watch(loopback.code());
    EXPECT_EQ(code->value, QStringLiteral("first"));
    // Neither the overall timeout nor the connection's idle timer may stay scheduled after the
    // end.
    EXPECT_EQ(scheduler.pendingCount(), 0);
}
