// The Calendar API side of GoogleCalendarClient against the fake Google server: addresses,
// authorised requests, the list queries with their paging limits, and saving and deleting.
#include "calendar/CalendarDates.h"
#include "calendar/GoogleCalendarClient.h"
#include "calendar/GoogleClientTransport.h"
#include "oauth/GoogleCalendarKeychain.h"

#include "CalendarTestSupport.h"
#include "FakeGoogleServer.h"
#include "FakeScheduler.h"
#include "FakeSecretStore.h"
#include "FakeUrlOpener.h"
#include "GoogleTestValues.h"
#include "PinnedTimeZone.h"
#include "QtPrinters.h"
#include "TaskOutcome.h"

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;
using Code = VelmoCalendarError::Code;

namespace {

// The secret and the refresh token are handed both to the vault and to the fake server, so the
// client can get access tokens without any browser sign-in.
const QString ownSecret = QStringLiteral("GOCSPX-own");
const QString refreshToken = QStringLiteral("1//stored-refresh");
// Holds a hash and an at sign on purpose. A raw hash in an address would start the fragment and
// cut off the rest of the path, so the tests expect %23 and %40 in its place.
const QString teamCalendar = QStringLiteral("team#1@group.calendar.google.com");

// The "primary" key is left out altogether unless asked for, so an ordinary entry carries no such
// key rather than a false one.
Json calendarEntry(const QString& id, const char* summary, const char* role = "owner", bool primary = false)
{
    Json entry = {{"kind", "calendar#calendarListEntry"},
                  {"id", id.toStdString()},
                  {"summary", summary},
                  {"accessRole", role},
                  {"timeZone", "Europe/Berlin"}};
    if (primary)
        entry["primary"] = true;
    return entry;
}

// Start and end are passed on as written, so a caller chooses the offset and the fraction of a
// second itself. No etag is set here, yet tests read one from the stored event, so they rely on
// the fake server to supply it.
Json apiTimedEvent(const char* id, const char* start, const char* end, const char* summary = "Review")
{
    return {{"id", id},
            {"status", "confirmed"},
            {"summary", summary},
            {"start", {{"dateTime", start}, {"timeZone", "Europe/Berlin"}}},
            {"end", {{"dateTime", end}, {"timeZone", "Europe/Berlin"}}}};
}

class GoogleCalendarApiTest : public ::testing::Test {
protected:
    // The credentials must be in the vault before restore(), which reads them, and the server must
    // know the refresh token before the first request. No access token is fetched here: the first
    // API call does that, which is why tests count one token request after it. A failed assertion
    // here keeps the test body from running.
    void SetUp() override
    {
        vault.save(GoogleCalendarCredentials{ownClient, ownSecret, refreshToken});
        google.acceptRefreshToken(refreshToken);
        client = std::make_unique<GoogleCalendarClient>(
            vault, &transport, std::nullopt, browser,
            GoogleEndpoints{google.authorizationURL(), google.tokenURL(), google.apiURL(), {}, {}}, clock, scheduler);
        client->restore();
        ASSERT_TRUE(client->isConnected());
    }

    // Waits for the outcome and expects success. On failure it returns an empty T, so the test
    // goes on to report its own mismatches without reading an empty optional. The checks are
    // EXPECT because gtest's ASSERT cannot be used in a function that returns a value.
    template <class T>
    static T value(const std::shared_ptr<TaskOutcome<T>>& outcome)
    {
        EXPECT_TRUE(outcome->wait());
        EXPECT_FALSE(outcome->error);
        return outcome->value.value_or(T());
    }

    std::vector<GoogleCalendarListItem> calendars() { return value(watch(client->calendars())); }

    // Asks for a fixed window, May 2024 in UTC. An event meant to be found has to lie in it; one
    // in July serves as the counterexample.
    std::vector<GoogleEventResource> events(const QString& calendarID)
    {
        return value(watch(client->events(calendarID, at("2024-05-01T00:00:00Z"), at("2024-06-01T00:00:00Z"))));
    }

    // A stored event as the client reads it.
    GoogleEventResource stored(const QString& calendarID, const QString& id)
    {
        // An event the server does not hold is read as one with just the id "missing", so the
        // empty optional is not dereferenced here.
        return readGoogleEventResource(google.event(calendarID, id).value_or(Json{{"id", "missing"}}));
    }

    // The draft is given midnight of 2 May in Berlin, but its payload starts at 07:00Z, which is
    // 09:00 Berlin summer time: the draft takes the day from that moment and sets its own hour.
    // The spaces around the location are deliberate, as they have to reach Google unchanged.
    CalendarEventDraft newDraft(const char* title = "Planning")
    {
        CalendarEventDraft draft(QStringLiteral("primary"), at("2024-05-02T00:00:00+02:00"),
                                 QStringLiteral("Europe/Berlin"));
        draft.title = QString::fromUtf8(title);
        draft.location = QStringLiteral(" Room 4 ");
        return draft;
    }

    // The list keeps the order in which the requests arrived, so a comparison with it checks the
    // sequence and also that nothing else was sent.
    QStringList apiMethods() const
    {
        QStringList methods;
        for (const FakeHttpRequest& request : google.apiRequests())
            methods.append(QString::fromLatin1(request.method));
        return methods;
    }

    // Members are built from top to bottom, so the time zone is pinned before the rest exists.
    // They are destroyed in reverse: the client, declared last, goes first, while the vault,
    // transport, browser and scheduler given to it are still there. Keep this order when adding
    // members.
    PinnedTimeZone zone{"Europe/Berlin"};
    FakeClock clock{at("2024-05-01T08:00:00Z")};
    FakeScheduler scheduler{clock};
    FakeGoogleServer google{ownClient, ownSecret};
    FakeSecretStore secrets;
    GoogleCalendarKeychain vault{secrets};
    FakeUrlOpener browser;
    GoogleClientTransport transport{scheduler};
    std::unique_ptr<GoogleCalendarClient> client;
};

} // namespace

// Needs no fixture, since apiURL() is static and works from its arguments alone. Path segments are
// passed in plain form and encoded one by one, so a slash inside an id becomes %2F and cannot
// split the segment in two.
TEST(GoogleCalendarApiAddress, SegmentsKeepOnlyUnreservedCharactersAndTheQueryItsOrder)
{
    const QUrl base(QStringLiteral("https://www.googleapis.com/calendar/v3"));
    struct Case {
        const char* name;
        QStringList path;
        GoogleCalendarClient::Query query;
        const char* expected;
    };
    // Encoding works on UTF-8 bytes, so "ü" becomes the two escapes %C3%BC. In a query, plus,
    // slash and equals sign are escaped, because a raw plus is often read as a space, while the
    // colons of a time stay as they are. The three query items are not in alphabetical order, so
    // sorting them would show.
    const Case cases[] = {
        {"calendar list",
         {"users", "me", "calendarList"},
         {},
         "https://www.googleapis.com/calendar/v3/users/me/calendarList"},
        {"at sign and hash",
         {"calendars", teamCalendar, "events"},
         {},
         "https://www.googleapis.com/calendar/v3/calendars/team%231%40group.calendar.google.com/events"},
        {"slash, space, plus and question mark",
         {"calendars", "a/b c+d?e", "events"},
         {},
         "https://www.googleapis.com/calendar/v3/calendars/a%2Fb%20c%2Bd%3Fe/events"},
        {"unreserved stay literal",
         {"calendars", "A-z.0_9~", "events"},
         {},
         "https://www.googleapis.com/calendar/v3/calendars/A-z.0_9~/events"},
        {"non-ASCII",
         {"calendars", QString::fromUtf8("Kalender für Jörg")},
         {},
         "https://www.googleapis.com/calendar/v3/calendars/Kalender%20f%C3%BCr%20J%C3%B6rg"},
        {"query in the given order",
         {"x"},
         {{"maxResults", "250"}, {"pageToken", "a+b/c=="}, {"b", "1"}},
         "https://www.googleapis.com/calendar/v3/x?maxResults=250&pageToken=a%2Bb%2Fc%3D%3D&b=1"},
        {"times stay readable",
         {"x"},
         {{"timeMin", "2024-05-01T08:00:00Z"}},
         "https://www.googleapis.com/calendar/v3/x?timeMin=2024-05-01T08:00:00Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the encoded bytes, which is the form that goes over the wire. A decoded string
        // could hide a wrong or missing escape.
        EXPECT_EQ(GoogleCalendarClient::apiURL(base, c.path, c.query).toEncoded(), QByteArray(c.expected));
    }
    // A base written with a trailing slash gives the same address.
    EXPECT_EQ(
        GoogleCalendarClient::apiURL(QUrl(QStringLiteral("http://127.0.0.1:8/calendar/v3/")), {"x"}, {}).toEncoded(),
        QByteArray("http://127.0.0.1:8/calendar/v3/x"));
}

// A plain read has no body, no content type and no etag condition. The counts show the cost of a
// first call, one token request and one API request, and that a second call adds no token request.
TEST_F(GoogleCalendarApiTest, RequestsCarryTheBearerTokenAndNothingElseUnasked)
{
    google.calendarList = {calendarEntry(QStringLiteral("me@example.com"), "Me", "owner", true)};
    ASSERT_EQ(calendars().size(), 1u);
    const QList<FakeHttpRequest> requests = google.apiRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + google.issuedAccessTokens.last().toUtf8());
    EXPECT_FALSE(requests[0].hasHeader("If-Match"));
    EXPECT_FALSE(requests[0].hasHeader("Content-Type"));
    EXPECT_TRUE(requests[0].body.isEmpty());
    EXPECT_EQ(google.tokenRequests(), 1);
    // The token is reused while it lives.
    calendars();
    EXPECT_EQ(google.tokenRequests(), 1);
}

// With 250 entries a page, 260 calendars make two pages of 250 and 10. The second request repeats
// the first query and adds the page token, whose plus, slash and equals signs must be escaped to
// come back to the server as the same token.
TEST_F(GoogleCalendarApiTest, CalendarListPagesAreAllReadAndTheSecondEchoesTheToken)
{
    for (int i = 0; i < 260; ++i)
        google.calendarList.push_back(calendarEntry(QStringLiteral("c%1@example.com").arg(i), "Calendar"));
    EXPECT_EQ(calendars().size(), 260u);
    const QList<FakeHttpRequest> requests = google.apiRequests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].encodedQuery(), "maxResults=250");
    EXPECT_EQ(requests[1].encodedQuery(), "maxResults=250&pageToken=tok%2Bcalendars%2F250%3D%3D");
    EXPECT_EQ(requests[1].encodedPath(), "/calendar/v3/users/me/calendarList");
    // The collected faults are joined into the message, so a failure shows what the server
    // objected to and not just that the list was not empty.
    EXPECT_TRUE(google.queryFaults.isEmpty()) << google.queryFaults.join(u'\n').toStdString();
}

// A calendar list may take 21 pages and an event list 41. What fails is a last permitted page that
// names yet another one; a list that ends exactly there succeeds. A page token that was seen
// before also ends the reading, since following it would go round in circles.
TEST_F(GoogleCalendarApiTest, PagingLimitsEndInIncompleteWithNothingReturned)
{
    struct Case {
        const char* name;
        bool events;
        int entries;
        bool endless;
        bool repeated;
        std::optional<Code> failure;
        int requests;
    };
    // The rows with zero entries use a server that keeps naming a next page. The rows with 21 and
    // 41 entries end by themselves on the last permitted page. With a repeated token the first
    // page names it, the second names it again, and no third request follows.
    const Case cases[] = {
        {"calendar list whose 21st page still goes on", false, 0, true, false, Code::incomplete, 21},
        {"calendar list that ends on its 21st page", false, 21, false, false, std::nullopt, 21},
        {"events whose 41st page still goes on", true, 0, true, false, Code::incomplete, 41},
        {"events that end on their 41st page", true, 41, false, false, std::nullopt, 41},
        {"events naming the same page twice", true, 5, false, true, Code::incomplete, 2},
        {"calendars naming the same page twice", false, 5, false, true, Code::incomplete, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row has its own server, so request counts start at zero and page settings do not
        // carry over. The vault, clock and transport of the fixture are shared.
        FakeGoogleServer server{ownClient, ownSecret};
        server.acceptRefreshToken(refreshToken);
        // The token address also stands in the place of the authorization address. That does no
        // harm here, since the client is restored from the vault and no browser sign-in takes
        // place.
        GoogleCalendarClient fresh(vault, &transport, std::nullopt, browser,
                                   GoogleEndpoints{server.tokenURL(), server.tokenURL(), server.apiURL(), {}, {}},
                                   clock, scheduler);
        fresh.restore();
        // One entry a page turns 21 entries into 21 pages. With pages of 250 the same row would
        // need more than 5,000 entries.
        server.pageLimit = 1;
        server.endlessPages = c.endless;
        server.repeatedPageToken = c.repeated;
        for (int i = 0; i < c.entries; ++i) {
            // The number is padded to two digits, e00 to e40, so that the ids have the same order
            // as text and as numbers.
            const QString id = QStringLiteral("e%1").arg(i, 2, 10, QLatin1Char('0'));
            server.calendarList.push_back(calendarEntry(id, "Calendar"));
            server.addEvent(QStringLiteral("primary"),
                            apiTimedEvent(qPrintable(id), "2024-05-02T09:00:00Z", "2024-05-02T10:00:00Z"));
        }
        if (c.events) {
            auto outcome =
                watch(fresh.events(QStringLiteral("primary"), at("2024-05-01T00:00:00Z"), at("2024-06-01T00:00:00Z")));
            EXPECT_EQ(failure(outcome), c.failure);
            // There is a list to measure only on success. A call that hit the limit has no value,
            // and reading its size would dereference an empty optional.
            if (!c.failure) {
                EXPECT_EQ(outcome->value->size(), size_t(c.entries));
            }
        } else {
            auto outcome = watch(fresh.calendars());
            EXPECT_EQ(failure(outcome), c.failure);
            if (!c.failure) {
                EXPECT_EQ(outcome->value->size(), size_t(c.entries));
            }
        }
        // The exact count shows that the client stops at the limit: a 22nd or 42nd request would
        // fail the row even if the error code were right.
        EXPECT_EQ(server.apiRequests().size(), c.requests);
        EXPECT_TRUE(server.queryFaults.isEmpty()) << server.queryFaults.join(u'\n').toStdString();
    }
}

// Four of the eight entries remain. "busy" goes for its role, "capital" because roles are compared
// with their case, "norole" for having none, and the second "w9" because the first copy wins. None
// of them makes the whole list fail.
TEST_F(GoogleCalendarApiTest, CalendarsAreReadableOnceEachWithThePrimaryFirstThenByName)
{
    google.calendarList = {
        calendarEntry(QStringLiteral("w10"), "Work 10"),
        calendarEntry(QStringLiteral("busy"), "Free/busy", "freeBusyReader"),
        calendarEntry(QStringLiteral("w9"), "work 9", "reader"),
        calendarEntry(QStringLiteral("zed"), "Zed", "owner", true),
        calendarEntry(QStringLiteral("w9"), "a later copy", "writer"),
        calendarEntry(QStringLiteral("capital"), "Owner with a capital", "Owner"),
        {{"id", "norole"}, {"summary", "No role"}},
        [] {
            // The override is what the user sees, so this entry sorts as "Alpha", second in the
            // list, and not as "Zzz" at its end.
            Json renamed = calendarEntry(QStringLiteral("renamed"), "Zzz", "writer");
            renamed["summaryOverride"] = "Alpha";
            return renamed;
        }(),
    };
    QStringList order;
    for (const GoogleCalendarListItem& calendar : calendars())
        order.append(calendar.displayName());
    // "Zed" leads as the primary calendar although its name sorts last. "work 9" comes before
    // "Work 10" because case is ignored and digits are compared as numbers; as plain text, "10"
    // would come before "9".
    EXPECT_EQ(order, (QStringList{"Zed", "Alpha", "work 9", "Work 10"}));
}

// Five events that fit the window in different ways, or not quite, stand beside two good timed
// ones. An unusable event is left out quietly, whereas a page that cannot be read fails the list,
// as AFailingPageFailsTheWholeList shows.
TEST_F(GoogleCalendarApiTest, EventsAreAskedForInOrderAndKeptOnlyWhenUsable)
{
    // Added before "early" although it starts a day later, so the expected order has to come from
    // the start times and not from the order of insertion.
    google.addEvent(teamCalendar, apiTimedEvent("late", "2024-05-03T09:00:00Z", "2024-05-03T10:00:00Z"));
    // The start has a fraction of a second and an offset, and the end has no fraction. Both
    // spellings must be readable, or the event would be missing from the result.
    google.addEvent(teamCalendar, apiTimedEvent("early", "2024-05-02T09:00:00.250+02:00", "2024-05-02T10:00:00+02:00"));
    Json cancelled = apiTimedEvent("cancelled", "2024-05-02T11:00:00Z", "2024-05-02T12:00:00Z");
    cancelled["status"] = "cancelled";
    google.addEvent(teamCalendar, cancelled);
    Json noEnd = apiTimedEvent("noend", "2024-05-02T11:00:00Z", "2024-05-02T12:00:00Z");
    noEnd.erase("end");
    google.addEvent(teamCalendar, noEnd);
    google.addEvent(teamCalendar,
                    {{"id", "allday"}, {"start", {{"date", "2024-05-04"}}}, {"end", {{"date", "2024-05-05"}}}});
    // The end is a real date but the start is not: February 2024 has 29 days. The event has to be
    // dropped, not moved to 1 March.
    google.addEvent(teamCalendar,
                    {{"id", "badday"}, {"start", {{"date", "2024-02-30"}}}, {"end", {{"date", "2024-03-01"}}}});
    google.addEvent(teamCalendar, apiTimedEvent("outside", "2024-07-01T09:00:00Z", "2024-07-01T10:00:00Z"));

    QStringList ids;
    for (const GoogleEventResource& event : events(teamCalendar))
        ids.append(event.id);
    EXPECT_EQ(ids, (QStringList{"early", "late", "allday"}));

    const QList<FakeHttpRequest> requests = google.apiRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].encodedPath(), "/calendar/v3/calendars/team%231%40group.calendar.google.com/events");
    // Compared as one string, so the order of the parameters counts as well. No caller passes the
    // zone: it is the one pinned by the fixture, with its slash escaped, while the colons of the
    // two times stay literal.
    EXPECT_EQ(requests[0].encodedQuery(),
              "timeMin=2024-05-01T00:00:00Z&timeMax=2024-06-01T00:00:00Z&singleEvents=true&orderBy=startTime"
              "&maxResults=250&showDeleted=false&timeZone=Europe%2FBerlin");
}

// The three answers are scripted to get pages that are hard to arrange with stored events. Event
// "a" returns on the last page with a summary added, and the copy without one must survive.
TEST_F(GoogleCalendarApiTest, EventPagesAreJoinedAndARepeatedEventIsKeptOnce)
{
    const QString path = QStringLiteral("/calendar/v3/calendars/primary/events");
    const QByteArray first = R"({"items":[{"id":"a","start":{"date":"2024-05-02"},"end":{"date":"2024-05-03"}}],
                                 "nextPageToken":"t1"})";
    // A page without any "items" counts as empty. It is no error and does not end the reading,
    // because it still names a next page.
    const QByteArray empty = R"({"nextPageToken":"t2"})";
    const QByteArray last =
        R"({"items":[{"id":"a","summary":"again","start":{"date":"2024-05-02"},"end":{"date":"2024-05-03"}},
                                         {"id":"b","start":{"date":"2024-05-06"},"end":{"date":"2024-05-07"}}]})";
    // Scripted answers for a path are used up in the order they were added, one for each request.
    // The last body names no next page, so reading ends after three.
    for (const QByteArray& body : {first, empty, last})
        google.http.script(path, FakeHttpResponse::json(200, body));
    const std::vector<GoogleEventResource> found = events(QStringLiteral("primary"));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].id, u"a");
    EXPECT_FALSE(found[0].summary); // the first copy
    EXPECT_EQ(found[1].id, u"b");
    const QList<FakeHttpRequest> requests = google.http.requests();
    // The page token comes after the usual parameters, and the last request carries t2, the token
    // of the empty page, not t1 from the first.
    EXPECT_TRUE(requests.last().encodedQuery().endsWith("&timeZone=Europe%2FBerlin&pageToken=t2"));
}

// The first two pages succeed in each row, so something has already been read when the third
// fails. It must not be handed out as if it were the complete list.
TEST_F(GoogleCalendarApiTest, AFailingPageFailsTheWholeList)
{
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        Code failure;
    };
    // The first four rows fail by status, the last three by content in spite of a 200. An item
    // without an id makes the whole page unreadable, unlike an event without an end, which is just
    // left out.
    const Case cases[] = {
        {"third page answers 500", 500, {}, Code::unavailable},
        {"third page is gone", 404, {}, Code::removed},
        {"third page forbidden", 403, {}, Code::permission},
        {"third page rate limited", 429, {}, Code::rateLimit},
        {"third page unreadable", 200, "{\"items\":[{\"summary\":\"no id\"}]}", Code::invalidResponse},
        {"third page not JSON", 200, "<html>", Code::invalidResponse},
        {"third page's items of the wrong type", 200, "{\"items\":{}}", Code::invalidResponse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("/calendar/v3/calendars/primary/events");
        google.http.script(path, FakeHttpResponse::json(200, R"({"items":[],"nextPageToken":"1"})"));
        google.http.script(path, FakeHttpResponse::json(200, R"({"items":[],"nextPageToken":"2"})"));
        // An empty body in the table is sent as "{}", which is valid JSON, so that the status
        // alone decides those rows.
        google.http.script(path, FakeHttpResponse::json(c.status, c.body.isEmpty() ? "{}" : c.body));
        // The rows share one client, so a failure must leave it fit for the next row, whose first
        // two pages have to succeed. The window is arbitrary, as the answers are scripted.
        auto outcome = watch(client->events(QStringLiteral("primary"), clock.now(), clock.now() + 86400));
        EXPECT_EQ(failure(outcome), c.failure);
        EXPECT_FALSE(outcome->value);
    }
}

// The retry must be the same request in method, address, body and etag condition, with nothing but
// the access token changed. Otherwise a save could be applied differently the second time or lose
// its protection against newer versions.
TEST_F(GoogleCalendarApiTest, A401IsRetriedOnceWithAForcedTokenAndTheIdenticalRequest)
{
    google.addEvent(QStringLiteral("primary"), apiTimedEvent("evt", "2024-05-02T09:00:00Z", "2024-05-02T10:00:00Z"));
    const GoogleEventResource original = stored(QStringLiteral("primary"), QStringLiteral("evt"));
    calendars(); // holds a fresh token now
    // The counts are taken after a token is held, so that the differences below belong to the save
    // alone: one more token request for the retry and two API requests.
    const int tokensBefore = google.tokenRequests();
    const qsizetype apiBefore = google.apiRequests().size();

    CalendarEventDraft draft(QStringLiteral("primary"), clock.now(), QStringLiteral("Europe/Berlin"), original);
    draft.title = QStringLiteral("Renamed");
    // The server refuses just the next request, so the repeated one gets through with the new
    // token.
    google.unauthorizedAnswers = 1;
    const GoogleEventResource saved = value(watch(client->save(draft)));
    EXPECT_EQ(saved.summary, u"Renamed");
    EXPECT_EQ(google.tokenRequests(), tokensBefore + 1);
    const QList<FakeHttpRequest> requests = google.apiRequests().mid(apiBefore);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, requests[1].method);
    EXPECT_EQ(requests[0].target, requests[1].target);
    EXPECT_EQ(requests[0].body, requests[1].body);
    EXPECT_EQ(requests[1].header("If-Match"), original.etag->toUtf8());
    EXPECT_EQ(requests[0].header("If-Match"), requests[1].header("If-Match"));
    EXPECT_NE(requests[0].header("Authorization"), requests[1].header("Authorization"));
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer " + google.issuedAccessTokens.last().toUtf8());

    // A second 401 is the answer: the user must connect again, and no third request goes.
    google.unauthorizedAnswers = 2;
    const qsizetype apiNow = google.apiRequests().size();
    // The first 401 costs one more forced token, which makes two since the count was taken. The
    // second 401 is not followed by another refresh, so a server that keeps refusing cannot cause
    // a loop.
    EXPECT_EQ(failure(watch(client->calendars())), Code::signIn);
    EXPECT_EQ(google.apiRequests().size(), apiNow + 2);
    EXPECT_EQ(google.tokenRequests(), tokensBefore + 2);
}

// The tokens expire on the server while the fake clock stands still, so by its own reckoning the
// client holds a good token. It learns otherwise from the 401.
TEST_F(GoogleCalendarApiTest, AnExpiredTokenIsReplacedOnTheFirst401)
{
    calendars();
    google.expireAccessTokens();
    EXPECT_TRUE(watch(client->calendars())->wait());
    EXPECT_EQ(google.tokenRequests(), 2);
    // A refused refresh ends the connection.
    google.expireAccessTokens();
    google.revokeRefreshTokens();
    // The token is refused again, but now the refresh is refused too. That ends in the same
    // sign-in error and, in addition, drops the connection.
    EXPECT_EQ(failure(watch(client->calendars())), Code::signIn);
    EXPECT_FALSE(client->isConnected());
}

// An answer that belongs to an earlier state of the account must not reach the caller, even if it
// is a proper 200. Otherwise calendars of a disconnected account could still appear.
TEST_F(GoogleCalendarApiTest, AnAnswerAfterTheAccountChangedIsDropped)
{
    calendars();
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // The second row has no sign-in under way. cancelSignIn() ends a running API request all the
    // same.
    const Case cases[] = {
        {"disconnected", [&] { watch(client->disconnect()); }},
        {"sign-in cancelled", [&] { client->cancelSignIn(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Saved again for each row, because disconnecting in the first one takes the grant out of
        // the vault and the next client could not be restored as connected.
        vault.save(GoogleCalendarCredentials{ownClient, ownSecret, refreshToken});
        client = std::make_unique<GoogleCalendarClient>(
            vault, &transport, std::nullopt, browser,
            GoogleEndpoints{google.authorizationURL(), google.tokenURL(), google.apiURL(), {}, {}}, clock, scheduler);
        client->restore();
        FakeHttpResponse held = FakeHttpResponse::json(200, R"({"items":[]})");
        held.hold = true;
        google.http.script(QStringLiteral("/calendar/v3/users/me/calendarList"), held);
        auto outcome = watch(client->calendars());
        // Waits until the server holds the request. A change made earlier could end the call
        // before anything was sent, and the late answer would go untested.
        ASSERT_TRUE(QTest::qWaitFor([&] { return google.http.heldCount() == 1; }));
        // The order matters: the account changes first and the good answer is released after that,
        // so it arrives too late.
        c.change();
        google.http.releaseHeld();
        EXPECT_EQ(failure(outcome), Code::cancelled);
    }
}

// The held answer is not released in this test, so the outcome can come from nothing but the stop.
TEST_F(GoogleCalendarApiTest, AStopEndsARequestInFlightAsCancelled)
{
    calendars();
    FakeHttpResponse held = FakeHttpResponse::json(200, R"({"items":[]})");
    held.hold = true;
    google.http.script(QStringLiteral("/calendar/v3/calendars/primary/events"), held);
    std::stop_source stop;
    auto outcome = watch(client->events(QStringLiteral("primary"), clock.now(), clock.now() + 60, stop.get_token()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return google.http.heldCount() == 1; }));
    stop.request_stop();
    EXPECT_EQ(failure(outcome), Code::cancelled);
}

// Follows one event from creation to change. The client chooses the id itself and sends it with
// the POST; the PATCH then has the id in its path and the loaded etag in If-Match.
TEST_F(GoogleCalendarApiTest, SavingANewDraftPostsItsPayloadAndAnEditPatchesWithTheEtag)
{
    const GoogleEventResource created = value(watch(client->save(newDraft())));
    QList<FakeHttpRequest> requests = google.apiRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].encodedPath(), "/calendar/v3/calendars/primary/events");
    EXPECT_EQ(requests[0].encodedQuery(), "sendUpdates=all");
    EXPECT_FALSE(requests[0].hasHeader("If-Match"));
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    const Json sent = json::parse(requests[0].body);
    EXPECT_EQ(sent["summary"], "Planning");
    EXPECT_EQ(sent["location"], " Room 4 ");
    // 09:00 in Berlin on 2 May is 07:00Z, as summer time is two hours ahead of UTC.
    EXPECT_EQ(sent["start"]["dateTime"], "2024-05-02T07:00:00Z");
    // The date is sent as an explicit null beside the time. In a patch, null clears a field, which
    // lets an event change between timed and all-day without keeping both forms.
    EXPECT_TRUE(sent["start"]["date"].is_null());
    EXPECT_EQ(QString::fromStdString(sent["id"].get<std::string>()), created.id);
    ASSERT_TRUE(created.etag);
    EXPECT_EQ(created.start->dateTime, u"2024-05-02T07:00:00Z");

    CalendarEventDraft edit(QStringLiteral("primary"), clock.now(), QStringLiteral("Europe/Berlin"), created);
    // The title is trimmed on saving, as the answer shows below. The location, in contrast, went
    // out above with its spaces.
    edit.title = QStringLiteral("  Planning, moved  ");
    const GoogleEventResource changed = value(watch(client->save(edit)));
    requests = google.apiRequests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].method, "PATCH");
    EXPECT_EQ(requests[1].encodedPath(), "/calendar/v3/calendars/primary/events/" + created.id.toUtf8());
    EXPECT_EQ(requests[1].encodedQuery(), "sendUpdates=all");
    EXPECT_EQ(requests[1].header("If-Match"), created.etag->toUtf8());
    EXPECT_FALSE(json::parse(requests[1].body).contains("id"));
    EXPECT_EQ(changed.summary, u"Planning, moved");
    EXPECT_NE(changed.etag, created.etag);
    EXPECT_TRUE(google.queryFaults.isEmpty()) << google.queryFaults.join(u'\n').toStdString();

    // Saving the loaded version again: Google has a newer one.
    EXPECT_EQ(failure(watch(client->save(edit))), Code::conflict);
}

// The refusals are decided before a token is fetched, so a draft that cannot be saved causes no
// traffic at all, not even to the token endpoint.
TEST_F(GoogleCalendarApiTest, ReadOnlyEventsAndInvalidDraftsSendNothing)
{
    // Builds an event that could be edited and lets the caller spoil one thing, so each row is
    // refused for a single reason.
    const auto event = [](auto change) {
        GoogleEventResource e;
        e.id = QStringLiteral("evt");
        e.etag = QStringLiteral("\"1\"");
        e.summary = QStringLiteral("Event");
        e.start = GoogleEventDate{std::nullopt, QStringLiteral("2024-05-02T09:00:00Z"), std::nullopt};
        e.end = GoogleEventDate{std::nullopt, QStringLiteral("2024-05-02T10:00:00Z"), std::nullopt};
        change(e);
        return e;
    };
    struct Case {
        const char* name;
        GoogleEventResource event;
    };
    // The last row is refused because without an etag a change could not be tied to the version
    // the user saw.
    const Case cases[] = {
        {"series master", event([](auto& e) { e.recurrence = QStringList{"RRULE:FREQ=DAILY"}; })},
        {"special event type", event([](auto& e) { e.eventType = QStringLiteral("focusTime"); })},
        {"locked", event([](auto& e) { e.locked = true; })},
        {"without etag", event([](auto& e) { e.etag.reset(); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalendarEventDraft draft(QStringLiteral("primary"), clock.now(), QStringLiteral("UTC"), c.event);
        EXPECT_EQ(failure(watch(client->save(draft))), Code::readOnly);
        EXPECT_EQ(failure(watch(client->deleteEvent(c.event, QStringLiteral("primary")))), Code::readOnly);
    }
    // Spaces alone count as no title, since the title is trimmed before it is checked.
    CalendarEventDraft untitled = newDraft("   ");
    untitled.start = untitled.end; // wrong dates as well: the title is told first
    EXPECT_EQ(failure(watch(client->save(untitled))), Code::emptyTitle);
    CalendarEventDraft backwards = newDraft();
    // An end equal to the start is refused as well; a timed event needs some length.
    backwards.end = backwards.start;
    EXPECT_EQ(failure(watch(client->save(backwards))), Code::invalidDates);
    EXPECT_TRUE(google.apiRequests().isEmpty());
    EXPECT_EQ(google.tokenRequests(), 0);

    // An occurrence of a series is an event of its own.
    google.addEvent(QStringLiteral("primary"),
                    apiTimedEvent("series_20240502", "2024-05-02T09:00:00Z", "2024-05-02T10:00:00Z"));
    GoogleEventResource occurrence = stored(QStringLiteral("primary"), QStringLiteral("series_20240502"));
    // The recurrence rule alone would make this a series master, as in the first row above. The
    // reference to its series marks it as a single occurrence, which may be saved.
    occurrence.recurringEventId = QStringLiteral("series");
    occurrence.recurrence = QStringList{"RRULE:FREQ=DAILY"};
    CalendarEventDraft draft(QStringLiteral("primary"), clock.now(), QStringLiteral("UTC"), occurrence);
    EXPECT_EQ(value(watch(client->save(draft))).summary, u"Review");
}

// Covers a creation whose answer was lost. The id is already taken, so the repeated POST is
// refused; the client then fetches the event under that id and compares it with the draft. A match
// counts as success, a difference as a conflict.
TEST_F(GoogleCalendarApiTest, ARepeatedCreationReturnsTheEventOnlyWhenItIsTheDrafts)
{
    struct Case {
        const char* name;
        bool allDay;
        std::function<void(Json&)> serverCopy; // how the event Google already has differs
        std::optional<Code> failure;
    };
    // The all-day row with times covers the same span in Berlin, midnight to midnight, and is
    // still a conflict because the form differs. The last row has its end on 2 May, but the
    // exclusive end of a draft for 2 May is 3 May.
    const Case cases[] = {
        {"the same event", false, [](Json&) {}, std::nullopt},
        {"the same all-day event", true, [](Json&) {}, std::nullopt},
        {"another start", false, [](Json& e) { e["start"]["dateTime"] = "2024-05-02T07:30:00Z"; }, Code::conflict},
        {"another title", false, [](Json& e) { e["summary"] = "Other"; }, Code::conflict},
        {"no title", false, [](Json& e) { e.erase("summary"); }, Code::conflict},
        {"location trimmed", false, [](Json& e) { e["location"] = "Room 4"; }, Code::conflict},
        {"timed where the draft is all-day", true,
         [](Json& e) {
             e["start"] = {{"dateTime", "2024-05-02T00:00:00+02:00"}};
             e["end"] = {{"dateTime", "2024-05-03T00:00:00+02:00"}};
         },
         Code::conflict},
        {"an end a day too short", true, [](Json& e) { e["end"]["date"] = "2024-05-02"; }, Code::conflict},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalendarEventDraft draft = newDraft();
        draft.notes = QStringLiteral("Agenda ");
        if (c.allDay)
            draft.setAllDay(true); // 2 May, one day: Google's end date is 3 May
        // The first attempt reached Google; its answer never came back.
        Json copy = json::parse(json::dump(draft.payload()));
        // The nulls of the payload are taken out, as a stored event does not have them. erase()
        // returns the element after the removed one, so the loop moves on by hand in the other
        // case only.
        for (const char* key : {"start", "end"}) {
            for (auto it = copy[key].begin(); it != copy[key].end();)
                it = it->is_null() ? copy[key].erase(it) : std::next(it);
        }
        c.serverCopy(copy);
        google.addEvent(QStringLiteral("primary"), copy);

        const qsizetype before = google.apiRequests().size();
        auto outcome = watch(client->save(draft));
        EXPECT_EQ(failure(outcome), c.failure);
        if (!c.failure) {
            EXPECT_EQ(outcome->value->id, draft.creationID());
        }
        const QList<FakeHttpRequest> requests = google.apiRequests().mid(before);
        // Two requests, the refused POST and the lookup. The lookup has no sendUpdates, since it
        // changes nothing that guests would have to hear about.
        ASSERT_EQ(requests.size(), 2);
        EXPECT_EQ(requests[1].method, "GET");
        EXPECT_EQ(requests[1].encodedPath(), "/calendar/v3/calendars/primary/events/" + draft.creationID().toUtf8());
        EXPECT_TRUE(requests[1].encodedQuery().isEmpty());
    }
}

// The draft names its last day, 4 March, while Google names the day after it, 5 March. The
// comparison must allow for that day, or a repeated creation of this event would be reported as a
// conflict.
TEST_F(GoogleCalendarApiTest, AnAllDayDraftOfTwoDaysMatchesGooglesExclusiveEnd)
{
    CalendarEventDraft draft = newDraft();
    draft.setAllDay(true);
    draft.start = CalendarDates::day(QStringLiteral("2024-03-03")).value();
    draft.end = CalendarDates::day(QStringLiteral("2024-03-04")).value();
    google.addEvent(QStringLiteral("primary"), {{"id", draft.creationID().toStdString()},
                                                {"summary", "Planning"},
                                                {"location", " Room 4 "},
                                                {"start", {{"date", "2024-03-03"}}},
                                                {"end", {{"date", "2024-03-05"}}}});
    EXPECT_EQ(value(watch(client->save(draft))).id, draft.creationID());
}

TEST_F(GoogleCalendarApiTest, ConflictsAndGoneEventsWhenChanging)
{
    google.addEvent(QStringLiteral("primary"), apiTimedEvent("evt", "2024-05-02T09:00:00Z", "2024-05-02T10:00:00Z"));
    const GoogleEventResource original = stored(QStringLiteral("primary"), QStringLiteral("evt"));
    CalendarEventDraft draft(QStringLiteral("primary"), clock.now(), QStringLiteral("UTC"), original);

    // A 409 to a change is a conflict, without looking anything up.
    google.http.script(QStringLiteral("/calendar/v3/calendars/primary/events/evt"), FakeHttpResponse::json(409, "{}"));
    EXPECT_EQ(failure(watch(client->save(draft))), Code::conflict);
    // A creation that meets a 409 looks the event up; a change does not, so there is no GET after
    // the PATCH.
    EXPECT_EQ(apiMethods(), (QStringList{"PATCH"}));

    // The status says success, but an answer without an id cannot be read as the saved event, so
    // the caller gets an error and not half an event.
    google.http.script(QStringLiteral("/calendar/v3/calendars/primary/events/evt"),
                       FakeHttpResponse::json(200, "{\"summary\":\"no id\"}"));
    EXPECT_EQ(failure(watch(client->save(draft))), Code::invalidResponse);

    // The original etag still fits, because neither scripted answer changed the event. The save
    // that follows then finds it gone, which is an error for a change although not for a deletion.
    ASSERT_TRUE(watch(client->deleteEvent(original, QStringLiteral("primary")))->wait());
    EXPECT_EQ(failure(watch(client->save(draft))), Code::removed);
}

TEST_F(GoogleCalendarApiTest, DeletingSendsTheEtagAndAGoneEventCountsAsDeleted)
{
    google.addEvent(QStringLiteral("primary"), apiTimedEvent("evt", "2024-05-02T09:00:00Z", "2024-05-02T10:00:00Z"));
    GoogleEventResource event = stored(QStringLiteral("primary"), QStringLiteral("evt"));

    GoogleEventResource stale = event;
    stale.etag = QStringLiteral("\"old\"");
    // An outdated etag means someone changed the event since it was loaded. The deletion is
    // refused and the event must still be there afterwards.
    EXPECT_EQ(failure(watch(client->deleteEvent(stale, QStringLiteral("primary")))), Code::conflict);
    EXPECT_TRUE(google.event(QStringLiteral("primary"), QStringLiteral("evt")));

    EXPECT_EQ(failure(watch(client->deleteEvent(event, QStringLiteral("primary")))), std::nullopt);
    EXPECT_FALSE(google.event(QStringLiteral("primary"), QStringLiteral("evt")));
    const FakeHttpRequest request = google.apiRequests().last();
    EXPECT_EQ(request.method, "DELETE");
    EXPECT_EQ(request.encodedQuery(), "sendUpdates=all");
    EXPECT_EQ(request.header("If-Match"), event.etag->toUtf8());

    // Gone (410 now), and never there (404): both what the user wanted.
    EXPECT_EQ(failure(watch(client->deleteEvent(event, QStringLiteral("primary")))), std::nullopt);
    event.id = QStringLiteral("never");
    EXPECT_EQ(failure(watch(client->deleteEvent(event, QStringLiteral("primary")))), std::nullopt);
    // Only a missing event is treated as deleted. A server failure says nothing about the event's
    // state and has to be reported.
    google.apiFailure = 500;
    EXPECT_EQ(failure(watch(client->deleteEvent(event, QStringLiteral("primary")))), Code::unavailable);
}
