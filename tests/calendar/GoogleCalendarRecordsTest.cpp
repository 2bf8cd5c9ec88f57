/*
 * Checks how Google's JSON for events, calendar lists and their pages turns into records and back,
 * and what those records then say about themselves. Most event tests start from one full JSON page
 * and its hand-built counterpart, fullEvent(), and change a single detail of one or the other.
 * Reading goes from text through parse() to a page or item reader, which throws JsonError on a
 * value of the wrong type. The later tests cover writing, equality, display names, read-only rules
 * and the resolving of dates to instants.
 */
#include "calendar/GoogleCalendarListItem.h"
#include "calendar/GoogleCalendarPage.h"
#include "calendar/GoogleEventResource.h"

#include "CalendarTestSupport.h"
#include "PinnedTimeZone.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmo;
using velmo::test::at;
using velmo::test::text;

namespace {

Json parse(const char* text)
{
    return json::parse(QByteArray(text));
}

// The page reader is generic and takes the reader for one item as an argument. An error from that
// item reader therefore refuses the whole page.
GoogleCalendarPage<GoogleEventResource> readEventPage(const Json& body)
{
    return readGoogleCalendarPage<GoogleEventResource>(body, readGoogleEventResource);
}

// A page with one event that uses every field, and the place where each case changes it.
const char* const fullEventPage = R"({
  "kind": "calendar#events",
  "nextPageToken": "page-2",
  "items": [{
    "kind": "calendar#event",
    "id": "ev1",
    "etag": "\"3181161784712000\"",
    "status": "confirmed",
    "summary": "Design review",
    "location": "Room 4/B",
    "description": "Bring the drafts",
    "start": {"dateTime": "2024-05-01T09:30:00+02:00", "timeZone": "Europe/Berlin"},
    "end": {"dateTime": "2024-05-01T10:30:00+02:00", "timeZone": "Europe/Berlin"},
    "recurringEventId": "series1",
    "recurrence": ["RRULE:FREQ=WEEKLY", "EXDATE:20240508T093000Z"],
    "htmlLink": "https://www.google.com/calendar/event?eid=ZXYx",
    "eventType": "default",
    "locked": false,
    "attendees": [
      {"email": "me@example.com", "responseStatus": "accepted", "self": true, "organizer": true},
      {"email": "you@example.com", "responseStatus": "declined"}
    ],
    "reminders": {"useDefault": false, "overrides": [{"method": "popup", "minutes": 10}, {"method": "email", "minutes": 1440}]}
  }]
})";

// The expected result of reading fullEventPage, so the two must be changed together. The JSON keys
// "kind" and "organizer" have no counterpart here, which makes the comparison also show that
// unknown keys are ignored.
GoogleEventResource fullEvent()
{
    GoogleEventResource e;
    e.id = QStringLiteral("ev1");
    e.etag = QStringLiteral("\"3181161784712000\"");
    e.status = QStringLiteral("confirmed");
    e.summary = QStringLiteral("Design review");
    e.location = QStringLiteral("Room 4/B");
    e.description = QStringLiteral("Bring the drafts");
    // The first member is the all-day date, left empty because this event has a time of day.
    e.start =
        GoogleEventDate{std::nullopt, QStringLiteral("2024-05-01T09:30:00+02:00"), QStringLiteral("Europe/Berlin")};
    e.end = GoogleEventDate{std::nullopt, QStringLiteral("2024-05-01T10:30:00+02:00"), QStringLiteral("Europe/Berlin")};
    e.recurringEventId = QStringLiteral("series1");
    e.recurrence = QStringList{QStringLiteral("RRULE:FREQ=WEEKLY"), QStringLiteral("EXDATE:20240508T093000Z")};
    e.htmlLink = QStringLiteral("https://www.google.com/calendar/event?eid=ZXYx");
    e.eventType = QStringLiteral("default");
    e.locked = false;
    // The second attendee has no "self" key, which must read as an absent value and not as false.
    e.attendees = std::vector<GoogleEventResource::Attendee>{
        {QStringLiteral("me@example.com"), QStringLiteral("accepted"), true},
        {QStringLiteral("you@example.com"), QStringLiteral("declined"), std::nullopt},
    };
    e.reminders = GoogleEventReminders{
        false, std::vector<GoogleReminderRule>{{QStringLiteral("popup"), 10}, {QStringLiteral("email"), 1440}}};
    return e;
}

} // namespace

TEST(GoogleCalendarRecordsTest, ReadsAWholeEventPage)
{
    const auto page = readEventPage(parse(fullEventPage));
    EXPECT_EQ(page.nextPageToken, QStringLiteral("page-2"));
    ASSERT_EQ(page.items.size(), 1u);
    EXPECT_EQ(page.items[0], fullEvent());
}

TEST(GoogleCalendarRecordsTest, OneMistypedValueRefusesThePage)
{
    // One replacement in the full page: the pointer names the place and the value is what goes
    // there.
    struct Case {
        const char* name;
        const char* json_pointer;
        Json value;
    };
    // Each case replaces one value of the full page; null is absent, a wrong type fails.
    const Case refused[] = {
        {"locked as text", "/items/0/locked", "yes"},
        {"locked as a number", "/items/0/locked", 1},
        {"id as a number", "/items/0/id", 7},
        {"id null", "/items/0/id", nullptr},
        {"summary as a number", "/items/0/summary", 5},
        {"start as text", "/items/0/start", "2024-05-01"},
        {"dateTime as a number", "/items/0/start/dateTime", 1714548600},
        {"a recurrence rule that is not text", "/items/0/recurrence/1", 3},
        {"a null recurrence rule", "/items/0/recurrence/1", nullptr},
        {"attendees as an object", "/items/0/attendees", Json::object()},
        {"self as text", "/items/0/attendees/0/self", "true"},
        {"minutes with a fraction", "/items/0/reminders/overrides/0/minutes", 10.5},
        {"minutes as text", "/items/0/reminders/overrides/0/minutes", "10"},
        {"minutes beyond 64 bits", "/items/0/reminders/overrides/0/minutes", 1e30},
        {"useDefault as a number", "/items/0/reminders/useDefault", 0},
        {"an event that is not an object", "/items/0", "ev1"},
        {"items as an object", "/items", Json::object()},
        {"the page token as a number", "/nextPageToken", 2},
    };
    for (const Case& c : refused) {
        // Parsed afresh for each case, so exactly one value is wrong and the exception can only
        // come from that one.
        Json body = parse(fullEventPage);
        body[Json::json_pointer(c.json_pointer)] = c.value;
        EXPECT_THROW(readEventPage(body), JsonError) << c.name;
    }

    // Null reads as absent wherever a value may be missing; an integral number is an integer.
    Json body = parse(fullEventPage);
    body["/items/0/locked"_json_pointer] = nullptr;
    body["/items/0/attendees/0/self"_json_pointer] = nullptr;
    // Stored as a floating-point number, yet it has no fraction and fits, so it reads as 10. In
    // the table above, 10.5 fails for its fraction and 1e30 for its size.
    body["/items/0/reminders/overrides/0/minutes"_json_pointer] = 10.0;
    body["/nextPageToken"_json_pointer] = nullptr;
    const auto page = readEventPage(body);
    // Only the two nulled event fields differ from the full event. The minutes stay 10, which
    // shows that 10.0 was accepted as that integer.
    GoogleEventResource expected = fullEvent();
    expected.locked.reset();
    (*expected.attendees)[0].isSelf.reset();
    EXPECT_EQ(page.items.at(0), expected);
    EXPECT_EQ(page.nextPageToken, std::nullopt);
}

TEST(GoogleCalendarRecordsTest, PagesWithoutItemsAndBodiesThatAreNoPage)
{
    // A page without items can still carry a token, so an empty page does not mean the listing has
    // ended.
    const auto empty = readEventPage(parse(R"({"nextPageToken": "more"})"));
    EXPECT_TRUE(empty.items.empty());
    EXPECT_EQ(empty.nextPageToken, QStringLiteral("more"));
    EXPECT_TRUE(readEventPage(parse(R"({"items": null})")).items.empty());
    // Null is accepted for the items list but not for the body itself or for an entry. An empty
    // object fails as an entry because an event needs its id.
    for (const char* body : {"[]", "\"page\"", "null", R"({"items": [{}]})", R"({"items": [null]})"})
        EXPECT_THROW(readEventPage(parse(body)), JsonError) << body;
}

TEST(GoogleCalendarRecordsTest, AnEventWithOnlyItsIdentifier)
{
    const auto event = readGoogleEventResource(parse(R"({"id": "only", "colorId": "5"})"));
    GoogleEventResource expected;
    expected.id = QStringLiteral("only");
    EXPECT_EQ(event, expected);
    // Absent fields leave no key at all, not even a null. The unknown colorId was dropped on
    // reading, so it does not come back on writing.
    EXPECT_EQ(json::dump(toJson(event)), QByteArray(R"({"id":"only"})"));
}

TEST(GoogleCalendarRecordsTest, WritesPresentFieldsOnlyAndReadsThemBack)
{
    const GoogleEventResource event = fullEvent();
    const Json written = toJson(event);
    EXPECT_EQ(readGoogleEventResource(written), event);
    // The attendee's own entry is written under Google's key.
    EXPECT_EQ(written["/attendees/0/self"_json_pointer], Json(true));
    // The member is called isSelf in C++, and that name must not leak into the JSON. The second
    // attendee's absent value and the absent all-day date must likewise produce no key.
    EXPECT_FALSE(written["attendees"][0].contains("isSelf"));
    EXPECT_FALSE(written["attendees"][1].contains("self"));
    EXPECT_FALSE(written["start"].contains("date"));

    GoogleCalendarListItem calendar;
    calendar.id = QStringLiteral("team@group.calendar.google.com");
    calendar.accessRole = QStringLiteral("writer");
    // A reminder may lack its minutes, and then only its method is written.
    calendar.defaultReminders = std::vector<GoogleReminderRule>{{QStringLiteral("popup"), std::nullopt}};
    // Comparing the dumped text fixes the order of the keys as well as their values.
    EXPECT_EQ(json::dump(toJson(calendar)),
              QByteArray(R"({"id":"team@group.calendar.google.com","accessRole":"writer",)"
                         R"("defaultReminders":[{"method":"popup"}]})"));
    EXPECT_EQ(readGoogleCalendarListItem(toJson(calendar)), calendar);
}

TEST(GoogleCalendarRecordsTest, EqualityComparesEveryFieldInOrder)
{
    GoogleEventResource reordered = fullEvent();
    // The same two rules in another order make a different event, because lists are compared
    // position by position.
    std::swap((*reordered.recurrence)[0], (*reordered.recurrence)[1]);
    EXPECT_NE(reordered, fullEvent());
    GoogleEventResource nested = fullEvent();
    // A change this deep, inside the second override of the reminders, must still reach the outer
    // comparison.
    nested.reminders->overrides->at(1).minutes = 30;
    EXPECT_NE(nested, fullEvent());
    GoogleEventResource emptyList = fullEvent();
    emptyList.attendees->clear();
    GoogleEventResource noList = fullEvent();
    noList.attendees.reset();
    // A list that is present but empty is not the same as no list.
    EXPECT_NE(emptyList, noList);
}

TEST(GoogleCalendarRecordsTest, CalendarListEntries)
{
    const auto page = readGoogleCalendarPage<GoogleCalendarListItem>(parse(R"({"items": [
            {"id": "primary@example.com", "summary": "Me", "primary": true, "accessRole": "owner",
             "timeZone": "Europe/Berlin", "defaultReminders": [{"method": "popup", "minutes": 10}]},
            {"id": "team", "summary": "Team", "summaryOverride": "Our team", "accessRole": "writer"},
            {"id": "holidays", "summary": "Holidays", "accessRole": "reader"},
            {"id": "busy", "summary": "Busy", "accessRole": "freeBusyReader"},
            {"id": "capital", "accessRole": "Owner"},
            {"id": "none"}
        ]})"),
                                                                     readGoogleCalendarListItem);
    // What an entry of the page above should show and allow, matched to it by position.
    struct Expected {
        const char* name;
        bool readable;
    };
    // An override wins over the summary, as in "Our team", and the id stands in when both are
    // missing, as in "capital". Owner, writer and reader roles are readable. The role is matched
    // with its case, so "Owner" is refused just like free/busy access or no role.
    const Expected expected[] = {
        {"Me", true}, {"Our team", true}, {"Holidays", true}, {"Busy", false}, {"capital", false}, {"none", false},
    };
    // Stops the test on a wrong count, since the loop below indexes both lists with the same
    // number.
    ASSERT_EQ(page.items.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(page.items[i].displayName(), QString::fromLatin1(expected[i].name));
        EXPECT_EQ(page.items[i].readable(), expected[i].readable) << expected[i].name;
    }
    EXPECT_EQ(page.items[0].defaultReminders->at(0), (GoogleReminderRule{QStringLiteral("popup"), 10}));

    // The id is required, and a present optional field must still have the right type: "primary"
    // as text and a lone reminder object in place of a list are both refused.
    for (const char* entry : {R"({"summary": "no id"})", R"({"id": "x", "primary": "true"})",
                              R"({"id": "x", "defaultReminders": {"method": "popup"}})"})
        EXPECT_THROW(readGoogleCalendarListItem(parse(entry)), JsonError) << entry;
}

TEST(GoogleCalendarRecordsTest, EventsVelmoLeavesAlone)
{
    // The change is applied to a copy of the full event, which is unlocked, has an etag and
    // carries both recurrence rules and a recurringEventId.
    struct Case {
        const char* name;
        std::function<void(GoogleEventResource&)> change;
        bool readOnly;
    };
    // The first and third cases differ only in recurringEventId. With it the event counts as one
    // occurrence and stays writable in spite of its rules; without it the same rules mark the
    // whole series, which is read-only. A missing eventType is treated as ordinary.
    const Case cases[] = {
        {"an occurrence of a series", [](GoogleEventResource&) {}, false},
        {"an ordinary single event",
         [](GoogleEventResource& e) {
             e.recurrence.reset();
             e.recurringEventId.reset();
             e.eventType.reset();
         },
         false},
        {"the series itself", [](GoogleEventResource& e) { e.recurringEventId.reset(); }, true},
        {"an out-of-office entry", [](GoogleEventResource& e) { e.eventType = QStringLiteral("outOfOffice"); }, true},
        {"a locked event", [](GoogleEventResource& e) { e.locked = true; }, true},
        {"an event without a version tag", [](GoogleEventResource& e) { e.etag.reset(); }, true},
    };
    for (const Case& c : cases) {
        GoogleEventResource event = fullEvent();
        c.change(event);
        EXPECT_EQ(event.isReadOnly(), c.readOnly) << c.name;
    }
}

TEST(GoogleCalendarRecordsTest, EventDatesResolveToInstants)
{
    // All-day dates resolve to local midnight, so the expected +01:00 offsets hold only while this
    // zone is in force. It has to outlive the loop.
    test::PinnedTimeZone zone("Europe/Berlin");
    struct Case {
        std::optional<QString> date;
        std::optional<QString> dateTime;
        std::optional<QString> timeZone;
        const char* instant; // nullptr: no instant
    };
    // A bad date such as 30 February gives no instant, even beside a valid dateTime. For times,
    // 09:30 at +02:00 is 07:30 UTC although New York is named, and 09:30 at -07:00 is 16:30 UTC. A
    // time without an offset gives nothing, even when a zone is named.
    const Case cases[] = {
        // A day is its midnight here, whatever the zone it names, and wins over a dateTime.
        {text("2024-03-01"), std::nullopt, std::nullopt, "2024-03-01T00:00:00+01:00"},
        {text("2024-03-01"), text("not a time"), std::nullopt, "2024-03-01T00:00:00+01:00"},
        {text("2024-03-01"), std::nullopt, text("America/New_York"), "2024-03-01T00:00:00+01:00"},
        {text("2024-02-30"), text("2024-02-28T10:00:00Z"), std::nullopt, nullptr},
        // The offset inside the dateTime decides, with or without fractions.
        {std::nullopt, text("2024-05-01T09:30:00+02:00"), text("America/New_York"), "2024-05-01T07:30:00Z"},
        {std::nullopt, text("2024-05-01T09:30:00.250-07:00"), std::nullopt, "2024-05-01T16:30:00.250Z"},
        {std::nullopt, text("2024-05-01T07:30:00Z"), std::nullopt, "2024-05-01T07:30:00Z"},
        {std::nullopt, text("2024-05-01 09:30:00"), std::nullopt, nullptr},
        {std::nullopt, text("2024-05-01T09:30:00"), text("Europe/Berlin"), nullptr},
        {std::nullopt, text("2024-05-01"), std::nullopt, nullptr},
        {std::nullopt, std::nullopt, text("Europe/Berlin"), nullptr},
    };
    for (const Case& c : cases) {
        const GoogleEventDate date{c.date, c.dateTime, c.timeZone};
        // A null entry becomes an empty optional, so cases with and without an instant go through
        // the same comparison.
        const auto expected = c.instant ? Date::parseIso8601(QString::fromLatin1(c.instant)) : std::nullopt;
        EXPECT_EQ(date.instant(), expected)
            << c.date.value_or("-").toStdString() << " " << c.dateTime.value_or("-").toStdString();
    }
}
