/*
 * Runs the calendar client's sign-in and token refresh against a real keyring, while fakes stand
 * in for Google, the browser, the clock and the scheduler. The fixture empties the keychain entry
 * before and after a test, so no stored credentials carry over. One test follows data from the
 * client into the keyring, the other from the keyring into the keychain's load(). The secret-tool
 * helpers sit on the far side in both, so the exact stored JSON is checked independently of the
 * class that writes it.
 */
#include "calendar/GoogleCalendarClient.h"
#include "calendar/GoogleClientTransport.h"
#include "calendar/VelmoCalendarError.h"
#include "oauth/GoogleCalendarKeychain.h"
#include "platform/linux/LibsecretSecretStore.h"

#include "FakeGoogleServer.h"
#include "FakeScheduler.h"
#include "FakeUrlOpener.h"
#include "GoogleTestValues.h"
#include "KeyringFixture.h"
#include "QtPrinters.h"
#include "RawHttpExchange.h"
#include "TaskOutcome.h"

#include <gtest/gtest.h>

#include <QTimer>

using namespace velmo;
using namespace velmo::test;
using VelmoCalendarErrorCode = VelmoCalendarError::Code;

namespace {

// The credentials in the real (private, test) keyring, read the way another tool reads them.
class GoogleCalendarKeyringTest : public KeyringFixture {
protected:
    void SetUp() override
    {
        KeyringFixture::SetUp();
        // A skip in the base SetUp returns from that function only, so it must be checked here
        // before the keychain is touched.
        if (IsSkipped())
            return;
        keychain.remove();
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown even after SetUp skipped, hence the same guard. The item goes
        // first, while the base fixture is still up.
        if (!IsSkipped())
            keychain.remove();
        KeyringFixture::TearDown();
    }

    QByteArray item() const
    {
        return secretToolLookup(GoogleCalendarKeychain::service, GoogleCalendarKeychain::account);
    }

    // Must stay declared before the keychain, which is constructed from it.
    LibsecretSecretStore secrets;
    GoogleCalendarKeychain keychain{secrets};
};

} // namespace

TEST_F(GoogleCalendarKeyringTest, RefusedRefreshLeavesTheClientInTheKeyringWithoutItsGrant)
{
    FakeClock clock;
    FakeScheduler scheduler(clock);
    FakeGoogleServer google(ownClient, QString());
    FakeUrlOpener browser;
    // Owns the redirect connections until the test ends, because the callback that opens them
    // returns long before the client has answered.
    std::vector<std::unique_ptr<RawHttpExchange>> visits;
    browser.browser = [&](const QUrl& url) {
        const QUrl back = google.consent(url);
        // Posting the visit to the event loop lets the opener return to the client before the
        // redirect arrives. The local URL is captured by value since it is gone by then.
        QTimer::singleShot(0, [&visits, back] {
            visits.push_back(std::make_unique<RawHttpExchange>(quint16(back.port())));
            visits.back()->waitConnected();
            visits.back()->send("GET /?" + back.query(QUrl::FullyEncoded).toLatin1()
                                + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(back.port()) + "\r\n\r\n");
        });
    };
    GoogleClientTransport transport(scheduler);
    GoogleCalendarClient client(keychain, &transport, GoogleCalendarCredentials{ownClient, {}, {}}, browser,
                                GoogleEndpoints{google.authorizationURL(), google.tokenURL(), google.apiURL(), {}, {}},
                                clock, scheduler);
    client.restore();
    auto signIn = watch(client.signIn());
    ASSERT_TRUE(signIn->wait());
    ASSERT_FALSE(signIn->error);
    // The whole text is compared: an empty secret is still written as a key with an empty string.
    EXPECT_EQ(item(), "{\"clientID\":\"" + ownClient.toUtf8() + "\",\"clientSecret\":\"\",\"refreshToken\":\""
                          + google.issuedRefreshTokens.last().toUtf8() + "\"}");
    EXPECT_EQ(secretToolLabels(GoogleCalendarKeychain::service, GoogleCalendarKeychain::account),
              QStringList{QStringLiteral("Velmo Google Calendar")});

    google.revokeRefreshTokens();
    auto refresh = watch(client.token(true));
    ASSERT_TRUE(refresh->wait());
    EXPECT_EQ(refresh->errorAs<VelmoCalendarError>()->code(), VelmoCalendarErrorCode::signIn);
    EXPECT_FALSE(client.isConnected());
    // Only the refreshToken key disappears. The client ID and the empty secret stay, so the
    // client's identity survives the lost grant.
    EXPECT_EQ(item(), "{\"clientID\":\"" + ownClient.toUtf8() + "\",\"clientSecret\":\"\"}");
}

TEST_F(GoogleCalendarKeyringTest, ItemWrittenByAnotherToolIsReadOrRefused)
{
    ASSERT_TRUE(secretToolStore(GoogleCalendarKeychain::service, GoogleCalendarKeychain::account, QStringLiteral("x"),
                                "{\"clientID\":\"" + ownClient.toUtf8() + "\",\"clientSecret\":\"s\"}"));
    // The foreign label "x" does not matter to the lookup, and a missing refreshToken key loads as
    // an empty value.
    EXPECT_EQ(keychain.load(), (GoogleCalendarCredentials{ownClient, QStringLiteral("s"), {}}));

    ASSERT_TRUE(secretToolStore(GoogleCalendarKeychain::service, GoogleCalendarKeychain::account, QStringLiteral("x"),
                                "password123"));
    // Text that is not JSON raises a keychain error instead of passing for an empty keyring.
    EXPECT_EQ(thrownAs<OAuthError>([&] { keychain.load(); }, &OAuthError::code), OAuthError::Code::keychain);
}
