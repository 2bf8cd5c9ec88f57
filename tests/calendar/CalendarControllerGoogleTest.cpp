// The calendar model on the real Google client against the fake Google server: what the user
// is shown when Google refuses the grant for good, or limits requests.
#include "calendar/GoogleCalendarClient.h"
#include "calendar/GoogleClientTransport.h"
#include "oauth/GoogleCalendarKeychain.h"

#include "CalendarControllerFixture.h"
#include "FakeGoogleServer.h"
#include "FakeSecretStore.h"
#include "GoogleTestValues.h"

#include <QTest>

using namespace velmo;
using namespace velmo::test;
using Code = VelmoCalendarError::Code;

namespace {

// Replaces the fake service with a GoogleCalendarClient that talks to FakeGoogleServer. The
// controller is built here and not through make(), so the base's service takes no part.
class CalendarControllerGoogleTest : public CalendarControllerFixture {
protected:
    void SetUp() override
    {
        // The base goes first because the controller below needs the store it makes.
        CalendarControllerFixture::SetUp();
        google.calendarList = {{{"kind", "calendar#calendarListEntry"},
                                {"id", "primary"},
                                {"summary", "Me"},
                                {"accessRole", "owner"},
                                {"primary", true},
                                {"timeZone", "Europe/Berlin"}}};
        google.addEvent(QStringLiteral("primary"), {{"id", "standup"},
                                                    {"status", "confirmed"},
                                                    {"summary", "Standup"},
                                                    {"start", {{"dateTime", "2024-05-15T09:00:00+02:00"}}},
                                                    {"end", {{"dateTime", "2024-05-15T09:15:00+02:00"}}}});
        // The keychain and the server must hold the same refresh token; that lets an activation
        // connect from the stored grant without a sign-in.
        vault.save(GoogleCalendarCredentials{ownClient, QString(), QStringLiteral("1//stored")});
        google.acceptRefreshToken(QStringLiteral("1//stored"));
        client = std::make_unique<GoogleCalendarClient>(
            vault, &transport, std::nullopt, browser,
            GoogleEndpoints{google.authorizationURL(), google.tokenURL(), google.apiURL(), {}, {}}, clock, scheduler);
        // Only the connection hook is set, so the log holds nothing but connection changes and a
        // test can compare the whole list.
        CalendarController::Environment environment;
        environment.clock = &clock;
        controller = std::make_unique<CalendarController>(*store, client.get(), environment);
        controller->onConnectionChanged = [this](bool connected) {
            hooks.append(connected ? QStringLiteral("connection true") : QStringLiteral("connection false"));
        };
    }

    void TearDown() override
    {
        // The controller holds a plain pointer to the client, so it goes before the client. The
        // base then resets an already empty controller and the store.
        controller.reset();
        client.reset();
        CalendarControllerFixture::TearDown();
    }

    // Starts a load and runs the event loop until it ends, for ten seconds at most. A failed
    // ASSERT leaves only this helper, so the calling test carries on with its own checks.
    void activate(bool force)
    {
        controller->activate(force);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !controller->isLoading(); }, 10'000));
    }

    FakeGoogleServer google{ownClient, QString()};
    FakeSecretStore secrets;
    GoogleCalendarKeychain vault{secrets};
    GoogleClientTransport transport{scheduler};
    std::unique_ptr<GoogleCalendarClient> client;
};

} // namespace

TEST_F(CalendarControllerGoogleTest, EventsRefusedTwiceEndTheConnection)
{
    activate(false);
    ASSERT_EQ(idsOf(controller->events()), QStringList{"standup"});

    // The events query and its retry with a fresh token are both refused.
    google.apiFailure = 401;
    google.apiFailureFrom = 3;
    // At 61 seconds the last load is older than a minute, so an activation without force loads
    // again.
    clock.advance(61);
    activate(false);
    EXPECT_EQ(error(), QStringLiteral("Connect Google Calendar again to renew access."));
    EXPECT_FALSE(controller->connected());
    EXPECT_TRUE(controller->events().empty());
    EXPECT_TRUE(controller->calendars().empty());
    // The log was never cleared, so this also shows that connecting from the stored grant did not
    // report a change, and that two refusals report the loss once.
    EXPECT_EQ(hooks, QStringList{"connection false"});
}

TEST_F(CalendarControllerGoogleTest, RateLimitingKeepsWhatIsShown)
{
    activate(false);
    google.apiFailure = 429;
    google.apiFailureFrom = 3;
    // The clock has not moved since the first load, so only a forced activation asks Google again.
    activate(true);
    EXPECT_EQ(error(), QStringLiteral("Google is limiting requests. Wait a moment, then try again."));
    EXPECT_TRUE(controller->connected());
    EXPECT_EQ(idsOf(controller->events()), QStringList{"standup"});
    EXPECT_EQ(controller->calendars().size(), 1u);
    EXPECT_TRUE(hooks.isEmpty());
}

TEST_F(CalendarControllerGoogleTest, ATokenThatWouldAddAHeaderIsAnUnreadableAnswer)
{
    // Copied into a header, the text after the line break would read as a header line of its own.
    // One token breaks with CR LF, the other with a bare LF.
    const QString tokens[] = {
        QStringLiteral("access-x\r\nX-Injected: yes"),
        QStringLiteral("ya29.access\nHost: evil.example"),
    };
    for (const QString& token : tokens) {
        SCOPED_TRACE(token.toStdString());
        google.forcedAccessToken = token;
        clock.advance(3600);
        activate(true);
        EXPECT_EQ(error(), VelmoCalendarError::message(Code::invalidResponse));
        EXPECT_TRUE(controller->events().empty());
    }
    // No Calendar request ever went out with the token, so none carried a header of its own.
    for (const FakeHttpRequest& request : google.apiRequests()) {
        // These checks have work only if a request did go out. They would then tell whether the
        // token's text became a new header or a second Host beside the usual one.
        EXPECT_FALSE(request.hasHeader("X-Injected"));
        EXPECT_EQ(
            std::count_if(request.headers.begin(), request.headers.end(),
                          [](const auto& header) { return header.first.compare("Host", Qt::CaseInsensitive) == 0; }),
            1);
    }
    EXPECT_TRUE(google.apiRequests().isEmpty());
    // One token request for each of the two tokens shows that the answers were fetched and turned
    // down, not that nothing was tried.
    EXPECT_GE(google.tokenRequests(), 2);

    // A clean token from the same endpoint connects again.
    google.forcedAccessToken.reset();
    clock.advance(3600);
    activate(true);
    // The same client recovers with no call to connect(), so unreadable answers do not cost the
    // user the stored grant, unlike the repeated 401 above.
    EXPECT_EQ(idsOf(controller->events()), QStringList{"standup"});
}
