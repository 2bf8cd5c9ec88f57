/*
 * Exercises the account side of GoogleCalendarClient: restoring and configuring the client,
 * browser sign-in, access tokens and disconnecting. The fixture surrounds a real client with a
 * fake Google server, secret store, browser, clock and scheduler. A test usually calls make(),
 * then restore(), then connect(); playBrowser() gives consent and sends the redirect to the
 * client's loopback address, and the client trades the code at the fake token endpoint. Tests then
 * compare the credentials in memory with those in the keyring, since the two must agree or differ
 * on purpose. After each test the recorded messages are searched for secrets.
 */
#include "calendar/GoogleCalendarClient.h"
#include "calendar/GoogleClientTransport.h"
#include "calendar/VelmoCalendarError.h"
#include "oauth/GoogleCalendarDefaults.h"
#include "oauth/GoogleCalendarKeychain.h"
#include "oauth/GoogleOAuth.h"

#include "FakeGoogleServer.h"
#include "FakeScheduler.h"
#include "FakeSecretStore.h"
#include "FakeUrlOpener.h"
#include "GoogleTestValues.h"
#include "LoopbackFlood.h"
#include "QtPrinters.h"
#include "RawHttpExchange.h"
#include "TaskOutcome.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <QUrlQuery>

using namespace velmo;
using namespace velmo::test;
using Code = VelmoCalendarError::Code;

namespace {

// The plus sign is deliberate: in a form a raw plus means a space, so a secret that is not escaped
// would arrive changed.
const QString clientOwnSecret = QStringLiteral("GOCSPX-own+secret");
const QString bothScopes = QStringLiteral("https://www.googleapis.com/auth/calendar.events "
                                          "https://www.googleapis.com/auth/calendar.calendarlist.readonly");

// Every message Qt or Velmo prints while a test runs, to prove that none carries a secret.
QStringList& printed()
{
    static QStringList messages;
    return messages;
}

// Qt takes a plain function pointer as message handler, so this cannot be a member and has to
// write to the static list, which SetUp() empties for each test.
void record(QtMsgType, const QMessageLogContext&, const QString& message)
{
    printed().append(message);
}

class GoogleCalendarClientTest : public ::testing::Test {
protected:
    // What the user does on the consent page. With idles nothing comes back, which leaves the
    // sign-in waiting for a timeout, a cancellation or a second attempt.
    enum class Browser { consents, declines, idles };

    // No client is made here, so that a test can first fill the keyring or choose other default
    // credentials. The message handler is in place before any client exists and therefore hears it
    // from the start.
    void SetUp() override
    {
        printed().clear();
        m_previousHandler = qInstallMessageHandler(record);
        google.grantedScope = bothScopes;
        browser.browser = [this](const QUrl& url) { playBrowser(url); };
    }

    void TearDown() override
    {
        // The client goes first, while messages are still recorded, so that its shutdown is
        // covered too. The former handler is put back before the checks run.
        client.reset();
        qInstallMessageHandler(m_previousHandler);
        // Nothing secret may ever be printed, by Velmo or by Qt's network code.
        QStringList secrets = google.issuedAccessTokens + google.issuedRefreshTokens;
        secrets << clientOwnSecret << QStringLiteral("4/code-");
        for (const QString& message : printed()) {
            for (const QString& secret : secrets)
                EXPECT_FALSE(message.contains(secret)) << message.toStdString();
        }
    }

    // Replaces any earlier client but keeps the keyring and the server, much like starting the
    // application again. The tests use this to make the client read the keyring anew.
    void
    make(std::optional<GoogleCalendarCredentials> defaults = GoogleCalendarCredentials{ownClient, clientOwnSecret, {}})
    {
        client = std::make_unique<GoogleCalendarClient>(
            vault, &transport, std::move(defaults), browser,
            GoogleEndpoints{google.authorizationURL(), google.tokenURL(), google.apiURL(), {}, {}}, clock, scheduler);
    }

    // The browser: Google's consent page, then the redirect back to the loopback.
    void playBrowser(const QUrl& url)
    {
        if (browserMode == Browser::idles)
            return;
        const QUrl back = google.consent(url, browserMode == Browser::declines);
        // The redirect is sent from a later turn of the event loop, after the call that opened the
        // browser has returned to the client. The exchange is moved into a member because a local
        // one would end with this callback, perhaps before the client had answered.
        QTimer::singleShot(0, [this, back] {
            auto exchange = std::make_unique<RawHttpExchange>(quint16(back.port()));
            exchange->waitConnected();
            exchange->send("GET /?" + back.query(QUrl::FullyEncoded).toLatin1()
                           + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(back.port()) + "\r\n\r\n");
            m_exchanges.push_back(std::move(exchange));
        });
    }

    // Looks into the store's items directly and not through the vault, so it shows what was really
    // written and leaves the count of lookups alone.
    std::optional<GoogleCalendarCredentials> stored() const
    {
        const auto found = secrets.items.find({GoogleCalendarKeychain::service, GoogleCalendarKeychain::account});
        if (found == secrets.items.end())
            return std::nullopt;
        return googleCalendarCredentialsFromJson(json::parse(found->second.data));
    }

    void store(const GoogleCalendarCredentials& credentials) { vault.save(credentials); }

    // Connects through the whole browser sign-in.
    void connect()
    {
        // A failed ASSERT leaves this helper but not the test that called it, so later checks in
        // that test may fail as a consequence.
        auto outcome = watch(client->signIn());
        ASSERT_TRUE(outcome->wait());
        ASSERT_FALSE(outcome->error);
        ASSERT_TRUE(client->isConnected());
    }

    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakeGoogleServer google{ownClient, clientOwnSecret};
    FakeSecretStore secrets;
    GoogleCalendarKeychain vault{secrets};
    FakeUrlOpener browser;
    GoogleClientTransport transport{scheduler};
    Browser browserMode = Browser::consents;
    std::unique_ptr<GoogleCalendarClient> client;

private:
    QtMessageHandler m_previousHandler = nullptr;
    std::vector<std::unique_ptr<RawHttpExchange>> m_exchanges;
};

} // namespace

// With an empty keyring the default client counts as configured but not as connected, as it has no
// refresh token. The second restore() does not look again, so a change in the keyring needs a new
// client to be seen.
TEST_F(GoogleCalendarClientTest, RestoreHoldsTheDefaultClientWhenNothingIsStoredAndReadsOnce)
{
    make();
    client->restore();
    EXPECT_EQ(client->credentials(), (GoogleCalendarCredentials{ownClient, clientOwnSecret, {}}));
    EXPECT_TRUE(client->isConfigured());
    EXPECT_FALSE(client->isConnected());
    client->restore();
    EXPECT_EQ(secrets.finds, 1);
}

TEST_F(GoogleCalendarClientTest, RestoreWithoutAnyClientLeavesItUnconfigured)
{
    make(std::nullopt);
    client->restore();
    EXPECT_FALSE(client->credentials());
    EXPECT_FALSE(client->isConfigured());
    // A default client of the wrong form is not kept at all.
    make(GoogleCalendarCredentials{QStringLiteral("not-a-client"), {}, {}});
    EXPECT_FALSE(client->defaultCredentials());
}

// A stored retired client without a grant is exchanged for the default one in memory, and the
// keyring keeps the old entry. With a grant it stays, because a refresh token belongs to the
// client it was issued to.
TEST_F(GoogleCalendarClientTest, RestoreMovesTheRetiredClientInMemoryOnly)
{
    const GoogleCalendarCredentials retired{GoogleCalendarDefaults::retiredClientID(), QStringLiteral("old"), {}};
    store(retired);
    make();
    client->restore();
    EXPECT_EQ(client->credentials(), (GoogleCalendarCredentials{ownClient, clientOwnSecret, {}}));
    EXPECT_EQ(stored(), retired);

    // Connected with the retired client: it stays until the user signs in again.
    const GoogleCalendarCredentials connected{GoogleCalendarDefaults::retiredClientID(), {}, QStringLiteral("1//r")};
    store(connected);
    make();
    client->restore();
    EXPECT_EQ(client->credentials(), connected);
    EXPECT_TRUE(client->isConnected());
}

TEST_F(GoogleCalendarClientTest, RestoreReportsAnUnreachableKeyring)
{
    make();
    secrets.failWith = SecretStoreError::Kind::locked;
    // restore() reports failure by throwing and not through a task, hence errorOf() where other
    // tests use watch().
    EXPECT_EQ(errorOf([&] { client->restore(); }), Code::keychain);
}

// Spaces and line breaks around a pasted id or secret are removed before the checks. The secret
// may have 1,024 bytes in UTF-8: one more is refused, exactly 1,024 is accepted. The limit counts
// bytes, so 512 two-byte letters and an "x" are too long.
TEST_F(GoogleCalendarClientTest, ConfigureTrimsAndChecksTheClient)
{
    make(std::nullopt);
    client->configure(QStringLiteral("  \n") + userClient + QStringLiteral(" \t"), QStringLiteral(" secret\n"));
    EXPECT_EQ(client->credentials(), (GoogleCalendarCredentials{userClient, QStringLiteral("secret"), {}}));
    EXPECT_EQ(stored(), client->credentials());

    const std::pair<QString, QString> refused[] = {
        {QStringLiteral("client"), {}},
        {userClient, QString(1025, QLatin1Char('s'))},
        // 1,025 bytes in UTF-8 although only 513 characters.
        {userClient, QString(512, QChar(0x00E9)) + QLatin1Char('x')},
    };
    for (const auto& [id, secret] : refused)
        EXPECT_EQ(errorOf([&] { client->configure(id, secret); }), Code::setup) << id.toStdString();
    client->configure(userClient, QString(1024, QLatin1Char('s')));
    EXPECT_EQ(client->credentials()->clientSecret.size(), 1024);
}

// Changing the client would leave a refresh token that was issued to another one, so the user has
// to disconnect first. The refusal leaves the credentials untouched.
TEST_F(GoogleCalendarClientTest, ConfigureWhileConnectedIsNotAllowed)
{
    store({ownClient, clientOwnSecret, QStringLiteral("1//r")});
    make();
    client->restore();
    EXPECT_EQ(errorOf([&] { client->configure(userClient, {}); }), Code::permission);
    EXPECT_EQ(client->credentials()->clientID, ownClient);
}

// Follows a sign-in from the opened address through the token form to the keyring, and then checks
// what is left: a usable access token and a closed receiver.
TEST_F(GoogleCalendarClientTest, SignInThroughTheBrowserConnectsAndKeepsTheGrantInTheKeyring)
{
    make();
    client->restore();
    connect();

    ASSERT_EQ(browser.opened.size(), 1);
    const QUrlQuery opened(browser.opened[0]);
    EXPECT_EQ(browser.opened[0].path(), QStringLiteral("/o/oauth2/v2/auth"));
    EXPECT_EQ(opened.queryItemValue(QStringLiteral("client_id")), ownClient);
    EXPECT_EQ(opened.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));

    const auto form = google.lastTokenForm();
    EXPECT_EQ(form.at(QStringLiteral("grant_type")), QStringLiteral("authorization_code"));
    // The "+" of the secret arrives as a "+", not as the space a form's "+" would be.
    EXPECT_EQ(form.at(QStringLiteral("client_secret")), clientOwnSecret);
    EXPECT_TRUE(form.at(QStringLiteral("redirect_uri")).startsWith(QStringLiteral("http://127.0.0.1:")));

    const GoogleCalendarCredentials expected{ownClient, clientOwnSecret, google.issuedRefreshTokens.last()};
    EXPECT_EQ(client->credentials(), expected);
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(secrets.items.begin()->second.label, QStringLiteral("Velmo Google Calendar"));

    // The access token of the sign-in serves the next request without another token request.
    auto token = watch(client->token(false));
    ASSERT_TRUE(token->wait());
    EXPECT_EQ(token->value, google.issuedAccessTokens.last());
    EXPECT_EQ(google.tokenRequests(), 1);

    // The receiver is gone once the sign-in ended.
    const quint16 port = quint16(QUrl(form.at(QStringLiteral("redirect_uri"))).port());
    RawHttpExchange later(port);
    EXPECT_FALSE(later.waitConnected());
}

TEST_F(GoogleCalendarClientTest, ClientWithoutSecretSendsNone)
{
    google.clientSecret.clear();
    make(GoogleCalendarCredentials{ownClient, {}, {}});
    client->restore();
    connect();
    // The field must be missing and not just empty, so the test counts the key and does not
    // compare its value.
    EXPECT_EQ(google.lastTokenForm().count(QStringLiteral("client_secret")), 0u);
}

TEST_F(GoogleCalendarClientTest, SignInWithoutUsableClientNeedsSetup)
{
    make(std::nullopt);
    client->restore();
    EXPECT_EQ(failure(watch(client->signIn())), Code::setup);
    EXPECT_TRUE(browser.opened.isEmpty());

    // Nor without Google's addresses.
    client = std::make_unique<GoogleCalendarClient>(vault, &transport, GoogleCalendarCredentials{ownClient, {}, {}},
                                                    browser, std::nullopt, clock, scheduler);
    client->restore();
    EXPECT_EQ(failure(watch(client->signIn())), Code::setup);
}

// Whatever step fails, the credentials in memory and in the keyring must be those from before, and
// no access token may remain. The last check matters most where Google had already granted
// something, as with a missing refresh token or a locked keyring.
TEST_F(GoogleCalendarClientTest, FailedSignInsLeaveTheAccountAsItWas)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        Code expected;
    };
    const Case cases[] = {
        {"browser cannot open", [&] { browser.opens = false; }, Code::unavailable},
        {"declined in the browser", [&] { browserMode = Browser::declines; }, Code::cancelled},
        {"one scope granted",
         [&] { google.grantedScope = QStringLiteral("https://www.googleapis.com/auth/calendar.events"); },
         Code::permission},
        {"no refresh token", [&] { google.withholdRefreshToken = true; }, Code::invalidResponse},
        {"client refused", [&] { google.clientSecret = QStringLiteral("another"); }, Code::signIn},
        {"token endpoint fails",
         [&] { google.http.script(QStringLiteral("/token"), FakeHttpResponse::text(500, "down")); }, Code::unavailable},
        {"rate limited", [&] { google.http.script(QStringLiteral("/token"), FakeHttpResponse::text(429, "")); },
         Code::rateLimit},
        {"unreadable answer",
         [&] { google.http.script(QStringLiteral("/token"), FakeHttpResponse::json(200, "{\"access_token\":")); },
         Code::invalidResponse},
        {"keyring locked", [&] { secrets.failWith = SecretStoreError::Kind::locked; }, Code::keychain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share the server, browser and keyring, so each setting a row may change is put
        // back first. The stored client is the user's own, and the server is told to expect that
        // one, not the default.
        secrets.items.clear();
        const GoogleCalendarCredentials before{userClient, {}, std::nullopt};
        store(before);
        google.clientID = userClient;
        google.clientSecret.clear();
        browser.opens = true;
        browserMode = Browser::consents;
        google.grantedScope = bothScopes;
        google.withholdRefreshToken = false;
        make();
        client->restore();
        // Comes after restore(), since a locked keyring would already make restore() fail and the
        // sign-in would not be reached.
        c.arrange();

        EXPECT_EQ(failure(watch(client->signIn())), c.expected);
        // The keyring is opened again, so that the next row can store its credentials.
        secrets.failWith.reset();
        EXPECT_EQ(client->credentials(), before);
        EXPECT_EQ(stored(), before);
        EXPECT_FALSE(client->isConnected());
        auto token = watch(client->token(false));
        EXPECT_EQ(failure(token), Code::signIn);
    }
}

// Other connections to the loopback port must not keep out the one that carries the code. The
// browser makes a single attempt, so the receiver has to make room for it without a second try.
TEST_F(GoogleCalendarClientTest, SignInCompletesWhileALocalProcessFloodsTheReceiver)
{
    std::unique_ptr<LoopbackFlood> flood;
    std::optional<std::future<QByteArray>> answer;
    // Declared after the flood and the answer, so it is destroyed before them; its callback refers
    // to both.
    QTimer waiting;
    browser.browser = [&](const QUrl& url) {
        const QUrl back = google.consent(url);
        const auto port = quint16(back.port());
        flood = std::make_unique<LoopbackFlood>(port);
        // The browser comes back once the flood holds every place, and tries once.
        QObject::connect(&waiting, &QTimer::timeout, [&, back, port] {
            // The timer fires every 5 ms, but the redirect is sent once, and not before the flood
            // has 32 connections. Sent sooner, it could get in before the places were taken.
            if (answer || !flood || flood->connections() < 32)
                return;
            answer =
                browserExchange(port, "GET /?" + back.query(QUrl::FullyEncoded).toLatin1()
                                          + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n");
        });
        waiting.start(5);
    };
    make();
    client->restore();
    connect();
    waiting.stop();
    flood.reset();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->get().startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(stored(), (GoogleCalendarCredentials{ownClient, clientOwnSecret, google.issuedRefreshTokens.last()}));
}

// A token answer may leave out the scope when it equals what was asked for, so a missing list
// passes. A list that names just one of the two scopes is refused with a permission error, as in
// the table above.
TEST_F(GoogleCalendarClientTest, SignInWithoutGrantedScopesListIsAccepted)
{
    google.grantedScope.reset();
    make();
    client->restore();
    connect();
}

TEST_F(GoogleCalendarClientTest, SignInTimesOutAfterThreeMinutes)
{
    browserMode = Browser::idles;
    make();
    client->restore();
    auto outcome = watch(client->signIn());
    // The fake scheduler moves the time, so no real waiting is needed. At 179 seconds the sign-in
    // is still open and the 180th ends it.
    scheduler.advance(179);
    EXPECT_FALSE(outcome->done);
    scheduler.advance(1);
    EXPECT_EQ(failure(outcome), Code::timeout);
    EXPECT_EQ(google.tokenRequests(), 0);
}

// Two sign-ins must not wait side by side. Starting the second cancels the first and closes its
// port, so a late redirect from the first browser page finds nobody listening.
TEST_F(GoogleCalendarClientTest, SecondSignInEndsTheFirst)
{
    browserMode = Browser::idles;
    make();
    client->restore();
    auto first = watch(client->signIn());
    ASSERT_EQ(browser.opened.size(), 1);
    // The port is known only from the redirect address inside the opened link, which is escaped
    // there and has to be decoded before it can be read as an address.
    const quint16 firstPort = quint16(
        QUrl(QUrlQuery(browser.opened[0]).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)).port());

    browserMode = Browser::consents;
    auto second = watch(client->signIn());
    EXPECT_EQ(failure(first), Code::cancelled);
    RawHttpExchange stale(firstPort);
    EXPECT_FALSE(stale.waitConnected());

    ASSERT_TRUE(second->wait());
    EXPECT_FALSE(second->error);
    EXPECT_TRUE(client->isConnected());
}

TEST_F(GoogleCalendarClientTest, CancelSignInEndsTheWait)
{
    browserMode = Browser::idles;
    make();
    client->restore();
    auto outcome = watch(client->signIn());
    client->cancelSignIn();
    EXPECT_EQ(failure(outcome), Code::cancelled);
    EXPECT_FALSE(client->isConnected());
}

// The restored grant still belongs to the retired client. A new sign-in asks with the default
// client, and its grant replaces the old entry in the keyring.
TEST_F(GoogleCalendarClientTest, SignInWithTheRetiredClientMovesToTheOwnClient)
{
    store({GoogleCalendarDefaults::retiredClientID(), {}, QStringLiteral("1//old")});
    make();
    client->restore();
    ASSERT_EQ(client->credentials()->clientID, GoogleCalendarDefaults::retiredClientID());
    connect();
    EXPECT_EQ(QUrlQuery(browser.opened[0]).queryItemValue(QStringLiteral("client_id")), ownClient);
    EXPECT_EQ(stored(), (GoogleCalendarCredentials{ownClient, clientOwnSecret, google.issuedRefreshTokens.last()}));
}

TEST_F(GoogleCalendarClientTest, TokenIsRefreshedOnlyWithin90SecondsOfItsExpiry)
{
    google.expiresIn = 3600;
    make();
    client->restore();
    connect();
    const QString first = google.issuedAccessTokens.last();

    // After 3,509 of 3,600 seconds the token has 91 left and is still used. One second later it
    // has 90, and the same call fetches a new one, so the limit itself already counts as too
    // close.
    clock.advance(3600 - 91);
    auto held = watch(client->token(false));
    ASSERT_TRUE(held->wait());
    EXPECT_EQ(held->value, first);
    EXPECT_EQ(google.tokenRequests(), 1);

    clock.advance(1);
    auto refreshed = watch(client->token(false));
    ASSERT_TRUE(refreshed->wait());
    EXPECT_EQ(refreshed->value, google.issuedAccessTokens.last());
    EXPECT_NE(refreshed->value, first);
    EXPECT_EQ(google.tokenRequests(), 2);
    const auto form = google.lastTokenForm();
    EXPECT_EQ(form.at(QStringLiteral("grant_type")), QStringLiteral("refresh_token"));
    EXPECT_EQ(form.at(QStringLiteral("refresh_token")), google.issuedRefreshTokens.last());

    // Forced, a fresh token is replaced anyway.
    auto forced = watch(client->token(true));
    ASSERT_TRUE(forced->wait());
    EXPECT_EQ(google.tokenRequests(), 3);
}

// When the answer names no lifetime, 3,600 seconds are assumed. After 3,509 of them 91 remain, one
// more than the margin, so the token is still reused.
TEST_F(GoogleCalendarClientTest, MissingLifetimeMeansOneHour)
{
    google.expiresIn.reset();
    make();
    client->restore();
    connect();
    clock.advance(3600 - 91);
    ASSERT_TRUE(watch(client->token(false))->wait());
    EXPECT_EQ(google.tokenRequests(), 1);
}

// The grant comes from the keyring, so no access token is in memory and the first call has to
// refresh. The other two, even the forced one, join the refresh under way and receive its token.
TEST_F(GoogleCalendarClientTest, ConcurrentCallersShareOneRefresh)
{
    store({ownClient, clientOwnSecret, QStringLiteral("1//stored")});
    google.acceptRefreshToken(QStringLiteral("1//stored"));
    make();
    client->restore();

    FakeHttpResponse held = FakeHttpResponse::json(200, "{\"access_token\":\"ya29.shared\",\"expires_in\":3599}");
    held.hold = true;
    google.http.script(QStringLiteral("/token"), held);
    auto first = watch(client->token(false));
    auto second = watch(client->token(false));
    auto forced = watch(client->token(true));
    ASSERT_TRUE(google.http.waitForCount(QStringLiteral("/token"), 1));
    // Gives a wrongly started second request time to arrive before the held ones are counted.
    QTest::qWait(20);
    EXPECT_EQ(google.http.heldCount(), 1);
    google.http.releaseHeld();

    for (const auto& outcome : {first, second, forced}) {
        ASSERT_TRUE(outcome->wait());
        EXPECT_EQ(outcome->value, QStringLiteral("ya29.shared"));
    }
    EXPECT_EQ(google.tokenRequests(), 1);
}

// A refused grant is useless and is removed from memory and keyring, but the client id and secret
// stay, so the user can sign in again without setting up. The two token requests are the sign-in
// and the refused refresh.
TEST_F(GoogleCalendarClientTest, RefusedRefreshDisconnectsButKeepsTheClient)
{
    make();
    client->restore();
    connect();
    google.revokeRefreshTokens();
    auto outcome = watch(client->token(true));
    EXPECT_EQ(failure(outcome), Code::signIn);
    EXPECT_FALSE(client->isConnected());
    EXPECT_TRUE(client->isConfigured());
    EXPECT_EQ(client->credentials(), (GoogleCalendarCredentials{ownClient, clientOwnSecret, {}}));
    const auto item = secrets.items.at({GoogleCalendarKeychain::service, GoogleCalendarKeychain::account});
    EXPECT_FALSE(item.data.contains("refreshToken"));
    // Without a grant nothing is asked of Google.
    EXPECT_EQ(failure(watch(client->token(false))), Code::signIn);
    EXPECT_EQ(google.tokenRequests(), 2);
}

// If the keyring cannot record the loss of the grant, memory keeps it as well. Otherwise the two
// would disagree, and the next start would bring the refused token back.
TEST_F(GoogleCalendarClientTest, RefusedRefreshWhoseSaveFailsChangesNothing)
{
    make();
    client->restore();
    connect();
    const auto before = client->credentials();
    google.revokeRefreshTokens();
    secrets.failWith = SecretStoreError::Kind::failed;
    EXPECT_EQ(failure(watch(client->token(true))), Code::keychain);
    EXPECT_EQ(client->credentials(), before);
}

// Google may send a new refresh token with any refresh. It has to be written to the keyring as
// well as to memory, since the old one may stop working.
TEST_F(GoogleCalendarClientTest, RotatedRefreshTokenReplacesTheStoredOne)
{
    make();
    client->restore();
    connect();
    const QString original = google.issuedRefreshTokens.last();

    // Without a new one the stored token stays.
    ASSERT_TRUE(watch(client->token(true))->wait());
    EXPECT_EQ(stored()->refreshToken, original);

    google.rotateRefreshToken = true;
    ASSERT_TRUE(watch(client->token(true))->wait());
    EXPECT_NE(google.issuedRefreshTokens.last(), original);
    EXPECT_EQ(stored()->refreshToken, google.issuedRefreshTokens.last());
    EXPECT_EQ(client->credentials()->refreshToken, google.issuedRefreshTokens.last());
}

// The late answer carries a new refresh token. Were it still accepted, it would reconnect an
// account that the user has just disconnected.
TEST_F(GoogleCalendarClientTest, DisconnectDuringARefreshCancelsItAndStoresNothing)
{
    make();
    client->restore();
    connect();
    google.rotateRefreshToken = true;
    FakeHttpResponse held =
        FakeHttpResponse::json(200, "{\"access_token\":\"ya29.late\",\"refresh_token\":\"1//late\"}");
    held.hold = true;
    google.http.script(QStringLiteral("/token"), held);
    auto refresh = watch(client->token(true));
    // The second token request is the refresh, the first was the sign-in. Waiting for it makes
    // sure that the disconnect meets a refresh already under way.
    ASSERT_TRUE(google.http.waitForCount(QStringLiteral("/token"), 2));

    auto disconnected = watch(client->disconnect());
    ASSERT_TRUE(disconnected->wait());
    EXPECT_FALSE(disconnected->error);
    EXPECT_EQ(failure(refresh), Code::cancelled);
    google.http.releaseHeld();
    // Leaves time for the released answer to be handled, so that the checks below would notice if
    // it were stored.
    QTest::qWait(20);

    EXPECT_FALSE(client->isConnected());
    EXPECT_EQ(client->credentials(), (GoogleCalendarCredentials{ownClient, clientOwnSecret, {}}));
    EXPECT_EQ(stored(), client->credentials());
    EXPECT_EQ(failure(watch(client->token(false))), Code::signIn);
}

// Without a default client and without restore() the client has no credentials to write back, so
// the whole item is deleted and not just its grant.
TEST_F(GoogleCalendarClientTest, DisconnectWithoutCredentialsRemovesTheItem)
{
    store({userClient, {}, QStringLiteral("1//x")});
    make(std::nullopt);
    ASSERT_TRUE(watch(client->disconnect())->wait());
    EXPECT_FALSE(stored());
}

// The keyring is changed before memory. When that fails, the connection and the access token
// remain usable, and the token is handed out without a new request.
TEST_F(GoogleCalendarClientTest, FailedDisconnectKeepsTheAccessToken)
{
    make();
    client->restore();
    connect();
    secrets.failWith = SecretStoreError::Kind::locked;
    EXPECT_EQ(failure(watch(client->disconnect())), Code::keychain);
    secrets.failWith.reset();
    EXPECT_TRUE(client->isConnected());
    auto token = watch(client->token(false));
    ASSERT_TRUE(token->wait());
    EXPECT_EQ(token->value, google.issuedAccessTokens.last());
}

// A caller still waiting when the client is destroyed must get an answer. The pending sign-in ends
// as cancelled and does not stay open for good.
TEST_F(GoogleCalendarClientTest, ClientGoingAwayEndsItsWork)
{
    browserMode = Browser::idles;
    make();
    client->restore();
    auto signIn = watch(client->signIn());
    client.reset();
    EXPECT_EQ(failure(signIn), Code::cancelled);
}
