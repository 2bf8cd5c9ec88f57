/*
 * Signs in through a browser against a fake backend and a local listener reached over real
 * connections. start() launches BrowserSignIn::signIn, the opener records the account page, and
 * the test then brings the code to the port named in that page, either with TestBrowser or with
 * raw requests. The code is redeemed at the backend, and the run's outcome holds the session or
 * the error. Clock, scheduler, backend, opener and stop source are shared by the runs of a test.
 * start() has to come first, because the helpers for page, port and callback read the last opened
 * address.
 */
#include "cloud/BrowserSignIn.h"
#include "cloud/VelmoCloudError.h"

#include "oauth/GoogleOAuth.h"
#include "oauth/OAuthError.h"

#include "FakeCloudBackend.h"
#include "FakeScheduler.h"
#include "FakeUrlOpener.h"
#include "QtPrinters.h"
#include "RawHttpExchange.h"
#include "TaskOutcome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

using namespace velmo;
using namespace velmo::test;
using CloudCode = VelmoCloudError::Code;
using ListenerCode = OAuthError::Code;

namespace {

using SignInOutcome = std::shared_ptr<TaskOutcome<VelmoCloudSession>>;

// The user's browser: loads an address and follows redirects, as a browser does.
class TestBrowser {
public:
    // Returns at once with the request still under way. A second load deletes the earlier reply
    // together with what was read from it.
    void load(const QUrl& url) { m_reply.reset(m_manager.get(QNetworkRequest(url))); }

    // False without a load() before it. Otherwise it runs the event loop for up to 5 seconds,
    // which also lets a listener in this same thread answer. status() and body() use the reply
    // unchecked, so they need a load() and are complete only after this returned true.
    bool wait() const
    {
        return m_reply && QTest::qWaitFor([this] { return m_reply->isFinished(); }, 5000);
    }
    int status() const { return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }
    // Peeking leaves the bytes in the reply, so the body can be read more than once.
    QByteArray body() const { return m_reply->peek(m_reply->bytesAvailable()); }
    // Where the redirects led.
    QUrl address() const { return m_reply->url(); }

private:
    QNetworkAccessManager m_manager;
    // Declared after the manager and so destroyed before it. The manager is the parent of its
    // replies and would otherwise delete this one first, leaving the pointer to delete it again.
    std::unique_ptr<QNetworkReply> m_reply;
};

// A session answer as the device sign-in function gives it.
QByteArray sessionAnswer(std::optional<double> expiresIn, std::optional<double> expiresAt = std::nullopt)
{
    Json session = Json::object();
    session["access_token"] = "access";
    session["refresh_token"] = "refresh";
    // An expiry that is not given is left out of the JSON altogether, not written as null, so a
    // test can have an answer without one.
    if (expiresIn)
        session["expires_in"] = *expiresIn;
    if (expiresAt)
        session["expires_at"] = *expiresAt;
    session["user"] = Json::object({{"id", "6F9619FF-8B86-D011-B42D-00C04FC964FF"}});
    return json::dump(session);
}

// One set of fakes serves a whole test. A test that loops over cases calls start() several times
// on it, and only the stop source is renewed for each run.
class BrowserSignInTest : public ::testing::Test {
protected:
    // A finished run's listener goes at the next turn of the event loop, and may still hold
    // work on the fake scheduler: it goes before the scheduler does.
    ~BrowserSignInTest() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Starts a sign-in against the fake backend, whose server is the website too; it runs
    // until it waits for the browser.
    SignInOutcome start(const QString& basePath = QString())
    {
        // A stop source stays stopped once it was asked to stop. Without a new one, a cancelled
        // case would end the next run as well.
        stop = std::stop_source();
        BrowserSignIn::Options options;
        // The website stays at the server's root. Only the configuration below gets the base path,
        // so the two addresses can differ within one run.
        options.website = backend.url(QString());
        options.clock = &clock;
        options.scheduler = &scheduler;
        options.stop = stop.get_token();
        const VelmoCloudConfiguration configuration{backend.url(basePath),
                                                    QString::fromLatin1(FakeCloudBackend::publishableKey)};
        return watch(BrowserSignIn::signIn(configuration, opener, options));
    }

    // The account page the last sign-in opened, and its items.
    QUrl page() const { return opener.opened.value(opener.opened.size() - 1); }
    QString item(const char* name) const { return QUrlQuery(page()).queryItemValue(QString::fromLatin1(name)); }
    quint16 port() const { return item("port").toUShort(); }

    // A request to the listener, as raw bytes: a GET of "/" with this query over HTTP/1.1.
    QByteArray callback(const QByteArray& query, const QByteArray& method = "GET", QByteArray host = {}) const
    {
        // The default names the loopback address with the listener's port. A test can pass another
        // host to check that the listener refuses it.
        if (host.isEmpty())
            host = "127.0.0.1:" + QByteArray::number(port());
        // The empty line ends the request, and no body follows, for POST either.
        return method + " /?" + query + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
    }
    // A well-formed callback with this code and the run's state.
    QByteArray callbackWith(const QString& code) const
    {
        // The code is percent-encoded so that one with braces reaches the listener intact: { goes
        // out as %7B and is decoded there. The state is sent as it stood in the account page.
        return callback("code=" + QUrl::toPercentEncoding(code) + "&state=" + item("state").toLatin1());
    }
    // Sends a request on its own connection and returns the listener's whole answer.
    QByteArray ask(const QByteArray& bytes) const { return RawHttpExchange(port()).exchange(bytes); }
    // Only tries to connect and sends no request, so a waiting run is not disturbed. The port
    // comes from the recorded page and not from the run, so this can still be asked after the run
    // has ended.
    bool listening() const { return RawHttpExchange(port()).waitConnected(); }

    // Empty for a run that succeeded and also for one that failed with another error type. An
    // empty result alone therefore does not prove a sign-in; the value has to be checked too.
    static std::optional<CloudCode> cloudFailure(const SignInOutcome& run)
    {
        const auto error = run->errorAs<VelmoCloudError>();
        return error ? std::optional<CloudCode>(error->code()) : std::nullopt;
    }
    // Covers the errors that end a run as OAuthError, such as a decline, a cancel or the timeout.
    // A bad code or a refused redeem shows up in cloudFailure() instead.
    static std::optional<ListenerCode> listenerFailure(const SignInOutcome& run)
    {
        const auto error = run->errorAs<OAuthError>();
        return error ? std::optional<ListenerCode>(error->code()) : std::nullopt;
    }

    int redeems() const { return backend.count(FakeCloudBackend::deviceSignInPath); }

    // A fixed start makes expiries exact: an answer with expires_in 120 must give 1'800'000'120.
    // The scheduler is built from this clock and has to be declared after it.
    FakeClock clock{Date(1'800'000'000)};
    FakeScheduler scheduler{clock};
    FakeCloudBackend backend;
    FakeUrlOpener opener;
    TestBrowser browser;
    std::stop_source stop;
};

} // namespace

// The full path with no hand-made request: the opener's hook loads the account page, the backend
// answers as the website, and the redirect takes TestBrowser to the listener.
TEST_F(BrowserSignInTest, TheBrowserSignsInOnTheWebsiteAndTheCodeIsRedeemedWithTheVerifier)
{
    // Set before start(), because the browser is opened while start() is still running.
    opener.browser = [this](const QUrl& url) { browser.load(url); };
    const SignInOutcome run = start();
    ASSERT_TRUE(run->wait());
    ASSERT_TRUE(run->value) << (cloudFailure(run) ? "cloud error" : "other error");

    // The website's account page with exactly the challenge, the state and the listener's port.
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(page().adjusted(QUrl::RemoveQuery), backend.url(QStringLiteral("/account")));
    QStringList names;
    for (const auto& [name, value] : QUrlQuery(page()).queryItems())
        names.append(name);
    // Query items keep their order, so this fixes the order of the three names as well as the
    // absence of others.
    EXPECT_EQ(names, QStringList({QStringLiteral("device"), QStringLiteral("state"), QStringLiteral("port")}));
    EXPECT_EQ(item("device").size(), 43);
    EXPECT_EQ(item("state").size(), 43);
    EXPECT_NE(item("device"), item("state"));

    // The website sent the browser to that port, where the listener took the code.
    ASSERT_TRUE(browser.wait());
    EXPECT_EQ(browser.address().port(), port());
    EXPECT_EQ(browser.status(), 200);
    EXPECT_TRUE(browser.body().contains("You can return to Velmo now."));

    // One redeem: the code as the browser brought it, and the verifier whose challenge the
    // website saw; only the publishable key, no token.
    ASSERT_EQ(redeems(), 1);
    // The website was visited before the code existed, so the redeem is the last request the
    // backend received.
    const FakeHttpRequest& redeem = backend.http.requests().last();
    EXPECT_EQ(redeem.method, "POST");
    EXPECT_EQ(redeem.header("apikey"), FakeCloudBackend::publishableKey);
    EXPECT_EQ(redeem.header("Content-Type"), "application/json");
    EXPECT_FALSE(redeem.hasHeader("Authorization"));
    const Json body = json::parse(redeem.body);
    // With the three fields checked below, this size means that nothing else is sent along.
    EXPECT_EQ(body.size(), 3u);
    EXPECT_EQ(body.value("action", ""), "redeem");
    EXPECT_EQ(QString::fromStdString(body.value("id", "")),
              QUrlQuery(browser.address()).queryItemValue(QStringLiteral("code")));
    // The verifier itself never appeared in the browser's address, which held just device, state
    // and port. Hashing the redeemed verifier must give the device value again, which ties the
    // redeem to this run.
    EXPECT_EQ(GoogleOAuth::challenge(QString::fromStdString(body.value("verifier", ""))), item("device"));

    // The backend's session, with its expiry from expires_in.
    EXPECT_TRUE(backend.userFor(run->value->access_token));
    EXPECT_EQ(run->value->expires_at, clock.now().secondsSince1970() + 3600);
    EXPECT_EQ(backend.pendingCodes(), 0);
    EXPECT_FALSE(listening());
}

// Calls accountPage() directly, without a listener. A trailing slash on the website must not be
// doubled, and a path such as /velmo stays in front of /account. The - and _ in challenge and
// state have to come through unescaped.
TEST_F(BrowserSignInTest, TheAccountPageIsAppendedToTheWebsitesPath)
{
    const struct {
        const char* website;
        const char* page;
    } cases[] = {
        {"https://velmo.example", "https://velmo.example/account?device=C-_1&state=S_-2&port=4321"},
        {"https://velmo.example/", "https://velmo.example/account?device=C-_1&state=S_-2&port=4321"},
        {"https://example.com/velmo", "https://example.com/velmo/account?device=C-_1&state=S_-2&port=4321"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BrowserSignIn::accountPage(QUrl(QString::fromLatin1(c.website)), QStringLiteral("C-_1"),
                                             QStringLiteral("S_-2"), 4321)
                      .toString(QUrl::FullyEncoded),
                  QString::fromLatin1(c.page));
    }
}

TEST_F(BrowserSignInTest, TheCodeIsRedeemedExactlyAsReceivedUnderTheBaseAddressesPath)
{
    const QString redeemPath = QStringLiteral("/project/base/functions/v1/device-signin");
    backend.http.script(redeemPath, FakeHttpResponse::json(200, sessionAnswer(120)));
    const SignInOutcome run = start(QStringLiteral("/project/base"));
    // Mixed case shows whether the text is passed on untouched: printing it back from a QUuid
    // would make it all lower case, and the comparison below would fail.
    const QString code = QStringLiteral("6f9619ff-8B86-d011-B42D-00c04fc964ff");
    ask(callbackWith(code));
    ASSERT_TRUE(run->wait());
    ASSERT_TRUE(run->value);
    EXPECT_EQ(backend.http.count(redeemPath), 1);
    EXPECT_EQ(QString::fromStdString(json::parse(backend.http.requests().last().body).value("id", "")), code);
    EXPECT_EQ(run->value->expires_at, clock.now().secondsSince1970() + 120);
}

// The 201 and 302 answers carry a complete session, so their refusal can rest on the status alone.
TEST_F(BrowserSignInTest, OnlyAn200AnswerWithASessionSignsIn)
{
    FakeHttpResponse redirect = FakeHttpResponse::json(302, sessionAnswer(3600));
    // The redirect leads back to the same fake server, where a followed redirect would be counted
    // under /moved.
    redirect.headers.append({"Location", backend.url(QStringLiteral("/moved")).toEncoded()});
    // Has to equal the start of the fixture's clock, since the expected expiries build on it. With
    // neither expiry given the session lasts until now + 3600; with expires_in 60 and expires_at
    // now + 5, the stated now + 5 wins over now + 60.
    const double now = 1'800'000'000;
    const struct {
        const char* name;
        FakeHttpResponse answer;
        std::optional<CloudCode> failure;
        std::optional<double> expiresAt; // of the session, when it signs in
    } cases[] = {
        {"created", FakeHttpResponse::json(201, sessionAnswer(3600)), CloudCode::authentication, {}},
        {"redirect", redirect, CloudCode::authentication, {}},
        {"refused", FakeHttpResponse::json(400, "{\"error\":\"invalid_code\"}"), CloudCode::authentication, {}},
        {"server error", FakeHttpResponse::json(500, "{}"), CloudCode::authentication, {}},
        {"no expiry: one hour", FakeHttpResponse::json(200, sessionAnswer(std::nullopt)), {}, now + 3600},
        {"stated expiry kept", FakeHttpResponse::json(200, sessionAnswer(60, now + 5)), {}, now + 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.http.script(QString::fromLatin1(FakeCloudBackend::deviceSignInPath), c.answer);
        const SignInOutcome run = start();
        // A well-formed UUID passes the check of the code, so the outcome depends on the scripted
        // answer.
        ask(callbackWith(QUuid::createUuid().toString(QUuid::WithoutBraces)));
        ASSERT_TRUE(run->wait());
        EXPECT_EQ(cloudFailure(run), c.failure);
        if (c.expiresAt) {
            // Needed besides the comparison above, which an error of another type would pass too.
            // It also guards the access to the value in the next line.
            ASSERT_TRUE(run->value);
            EXPECT_EQ(run->value->expires_at, c.expiresAt);
        }
        EXPECT_FALSE(listening());
    }
    // The redirect's address is never requested.
    EXPECT_EQ(backend.http.count(QStringLiteral("/moved")), 0);

    // An answer that is no session passes the decoder's error on.
    backend.http.script(QString::fromLatin1(FakeCloudBackend::deviceSignInPath), FakeHttpResponse::json(200, "{}"));
    // Status 200 gets past the status check, so the empty object reaches the decoder. Its
    // JsonError comes out as it is and is not turned into a VelmoCloudError.
    const SignInOutcome undecodable = start();
    ask(callbackWith(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    ASSERT_TRUE(undecodable->wait());
    EXPECT_TRUE(undecodable->errorAs<JsonError>());
}

TEST_F(BrowserSignInTest, ACodeThatIsNoUuidEndsWithAuthenticationAndClosesTheListener)
{
    // The last two hold all 32 digits of a UUID, once in braces and once without hyphens. Both are
    // refused, unlike the hyphenated form without braces that other tests redeem.
    const char* codes[] = {"not-a-uuid", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "6F9619FF8B86D011B42D00C04FC964FF"};
    for (const char* code : codes) {
        SCOPED_TRACE(code);
        const SignInOutcome run = start();
        ask(callbackWith(QString::fromLatin1(code)));
        ASSERT_TRUE(run->wait());
        EXPECT_EQ(cloudFailure(run), CloudCode::authentication);
        EXPECT_FALSE(listening());
    }
    // The code is checked before anything is sent, so a malformed one costs no request.
    EXPECT_EQ(redeems(), 0);
}

TEST_F(BrowserSignInTest, RequestsThatAreNoCallbackAreTurnedAwayAndTheWaitGoesOn)
{
    const SignInOutcome run = start();
    const QByteArray state = item("state").toLatin1();
    const QByteArray code = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    // Each request departs from a good callback in one point: a wrong state, no state, another
    // host name for the same machine, and another method. So each check of the listener is tested
    // by itself.
    const QByteArray invalid[] = {
        callback("code=" + code + "&state=another-state"),
        callback("code=" + code),
        callback("code=" + code + "&state=" + state, "GET", "localhost:" + QByteArray::number(port())),
        callback("code=" + code + "&state=" + state, "POST"),
    };
    for (const QByteArray& request : invalid) {
        const QByteArray answer = ask(request);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 400 ")) << request.toStdString();
        EXPECT_TRUE(answer.endsWith("\r\n\r\nInvalid callback.")) << request.toStdString();
    }
    // A stray request must not end the run, or any local program could break a sign-in by calling
    // the port.
    EXPECT_FALSE(run->done);
    EXPECT_TRUE(listening());

    // The website's own callback still gets through.
    const QUrl back = backend.signInOnWebsite(page());
    // The query is taken over in its encoded form from the address the website redirects to;
    // callback() supplies the method and the Host.
    EXPECT_TRUE(ask(callback(back.query(QUrl::FullyEncoded).toLatin1())).startsWith("HTTP/1.1 200 "));
    ASSERT_TRUE(run->wait());
    EXPECT_TRUE(run->value);
}

TEST_F(BrowserSignInTest, TheWaitEndsWithTheListenersErrorAndTheListenerClosed)
{
    const struct {
        const char* name;
        // Runs after start(). The lambdas capture the fixture and not its values, so state and
        // stop source are those of the current run.
        std::function<void()> end;
        ListenerCode failure;
    } cases[] = {
        {"declined in the browser", [this] { ask(callback("error=access_denied&state=" + item("state").toLatin1())); },
         ListenerCode::cancelled},
        {"cancelled", [this] { stop.request_stop(); }, ListenerCode::cancelled},
        {"fifteen minutes",
         [this] {
             // Tests the limit at its edge: one step short of it the port still accepts
             // connections, and the single step after that closes it.
             scheduler.advance(BrowserSignIn::listenerTimeout - 1);
             EXPECT_TRUE(listening());
             scheduler.advance(1);
         },
         ListenerCode::timeout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SignInOutcome run = start();
        c.end();
        ASSERT_TRUE(run->wait());
        EXPECT_EQ(listenerFailure(run), c.failure);
        EXPECT_FALSE(listening());
    }
    EXPECT_EQ(redeems(), 0);
}

// Stops the run after the listener has taken the code but before the session arrives.
TEST_F(BrowserSignInTest, CancellingDuringTheRedeemEndsAsCancelled)
{
    FakeHttpResponse held = FakeHttpResponse::json(200, sessionAnswer(3600));
    // The backend keeps this answer back until releaseHeld(), which leaves the run waiting inside
    // the redeem.
    held.hold = true;
    backend.http.script(QString::fromLatin1(FakeCloudBackend::deviceSignInPath), held);
    const SignInOutcome run = start();
    ask(callbackWith(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    // Without this wait the stop could come before the redeem was sent, and the test would cover
    // the listener's cancel again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.http.heldCount() == 1; }, 5000));
    stop.request_stop();
    ASSERT_TRUE(run->wait());
    // The cancel is reported as the same OAuthError as during the wait for the browser, so callers
    // have one case to handle for both phases.
    EXPECT_EQ(listenerFailure(run), ListenerCode::cancelled);
    backend.http.releaseHeld();
}

TEST_F(BrowserSignInTest, ABrowserThatCannotBeOpenedFailsAtOnceAndClosesTheListener)
{
    opener.opens = false;
    const SignInOutcome run = start();
    // Checked without wait(): the run must already be over when start() returns, not after a later
    // turn of the event loop.
    EXPECT_TRUE(run->done);
    EXPECT_EQ(cloudFailure(run), CloudCode::unavailable);
    EXPECT_FALSE(listening());
}
