/*
 * Turns a calendar's events into pinned reminders and checks which rules count, when the reminders
 * fire, how an occurrence is identified, how its start is worded and how it is stored. Most cases
 * begin with the same one-hour event and change one thing about it before calling schedule(),
 * which returns one reminder for each lead time that counts, event after event. An event that is
 * cancelled, declined by the user or without a readable, positive span gives none and does not
 * disturb the others.
 */
#include "calendar/CalendarPinnedReminder.h"
#include "calendar/GoogleCalendarListItem.h"
#include "calendar/GoogleEventResource.h"
#include "common/Sha256.h"

#include "CalendarTestSupport.h"
#include "PinnedTimeZone.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velmo;
using velmo::test::at;
using velmo::test::text;

namespace {

GoogleReminderRule popup(qint64 minutes)
{
    return {text("popup"), minutes};
}

// These defaults apply to events that have no reminders object or whose useDefault is true.
GoogleCalendarListItem calendarWithDefaults(std::vector<GoogleReminderRule> defaults)
{
    GoogleCalendarListItem calendar;
    calendar.id = text("primary");
    calendar.timeZone = text("Europe/Berlin");
    calendar.defaultReminders = std::move(defaults);
    return calendar;
}

// 09:00 to 10:00 Berlin time on 1 May 2024, with the calendar's reminders.
GoogleEventResource timedEvent(const char* id = "ev1")
{
    GoogleEventResource event;
    event.id = text(id);
    event.summary = text("Stand-up");
    event.start = GoogleEventDate{std::nullopt, text("2024-05-01T09:00:00+02:00"), std::nullopt};
    event.end = GoogleEventDate{std::nullopt, text("2024-05-01T10:00:00+02:00"), std::nullopt};
    return event;
}

// With useDefault false, the calendar's own rules are out of play and only these count.
GoogleEventReminders overrides(std::vector<GoogleReminderRule> rules)
{
    return {false, std::move(rules)};
}

class CalendarPinnedReminderTest : public ::testing::Test {
protected:
    test::PinnedTimeZone zone{"Europe/Berlin", "en_US"};
};

} // namespace

TEST_F(CalendarPinnedReminderTest, WhichRulesGiveReminders)
{
    struct Case {
        const char* name;
        std::vector<GoogleReminderRule> calendarDefaults;
        std::function<void(GoogleEventResource&)> change;
        std::vector<qint64> minutesBefore; // of the reminders, in the order given
    };
    const Case cases[] = {
        {"no reminders object: the calendar's defaults", {popup(10)}, [](auto&) {}, {10}},
        {"useDefault true: the calendar's defaults",
         {popup(10)},
         [](auto& e) {
             // The 45-minute override has to be ignored, because useDefault true wins over it.
             e.reminders = GoogleEventReminders{true, std::vector{popup(45)}};
         },
         {10}},
        {"useDefault false without overrides: nothing",
         {popup(10)},
         [](auto& e) {
             e.reminders = GoogleEventReminders{false, std::nullopt};
         },
         {}},
        {"useDefault absent: the overrides",
         {popup(10)},
         [](auto& e) {
             // An absent useDefault inside a reminders object counts as false, whereas a missing
             // object means the defaults.
             e.reminders = GoogleEventReminders{std::nullopt, std::vector{popup(5)}};
         },
         {5}},
        {"useDefault absent without overrides: nothing",
         {popup(10)},
         [](auto& e) { e.reminders = GoogleEventReminders{}; },
         {}},
        {"calendar without defaults", {}, [](auto&) {}, {}},
        {"e-mail rules are not shown",
         {},
         [](auto& e) {
             // The method has to be exactly "popup": the capitalised spelling and the missing
             // method are dropped like e-mail.
             e.reminders = overrides({{text("email"), 30}, {text("Popup"), 20}, {std::nullopt, 15}, popup(10)});
         },
         {10}},
        {"0 fires at the start and 28 days is the longest lead",
         {},
         [](auto& e) {
             // 28 days are 28 × 24 × 60 = 40,320 minutes, so 40,321 is one too many. Negative and
             // missing minutes are skipped, and the valid rules beside them still count.
             e.reminders =
                 overrides({popup(0), popup(40'320), popup(40'321), popup(-5), {text("popup"), std::nullopt}});
         },
         {0, 40'320}},
        {"equal minutes count once; several minutes give several reminders",
         {},
         [](auto& e) {
             e.reminders = overrides({popup(30), popup(10), popup(30)});
         },
         {10, 30}},
        {"declined by the user: nothing",
         {popup(10)},
         [](auto& e) {
             // The third field marks the attendee who is the user; only a refusal on that entry
             // silences the event.
             e.attendees = std::vector<GoogleEventResource::Attendee>{{text("me@example.com"), text("declined"), true}};
         },
         {}},
        {"declined by someone else: reminders",
         {popup(10)},
         [](auto& e) {
             // Two others have declined, one marked as not the user and one with no mark, and
             // neither may count.
             e.attendees =
                 std::vector<GoogleEventResource::Attendee>{{text("you@example.com"), text("declined"), false},
                                                            {text("him@example.com"), text("declined"), std::nullopt},
                                                            {text("me@example.com"), text("accepted"), true}};
         },
         {10}},
        {"cancelled: nothing", {popup(10)}, [](auto& e) { e.status = text("cancelled"); }, {}},
        {"confirmed: reminders", {popup(10)}, [](auto& e) { e.status = text("confirmed"); }, {10}},
        {"ends when it starts: nothing", {popup(10)}, [](auto& e) { e.end = e.start; }, {}},
        {"ends before it starts: nothing", {popup(10)}, [](auto& e) { std::swap(e.start, e.end); }, {}},
        {"no end: nothing", {popup(10)}, [](auto& e) { e.end.reset(); }, {}},
        {"an unreadable start: nothing",
         {popup(10)},
         [](auto& e) { e.start->dateTime = text("2024-05-01T09:00:00"); },
         {}},
        {"an unreadable day: nothing",
         {popup(10)},
         [](auto& e) {
             e.start = GoogleEventDate{text("2024-02-30"), std::nullopt, std::nullopt};
         },
         {}},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so that one change does not leak into the next.
        GoogleEventResource event = timedEvent();
        c.change(event);
        const auto reminders = CalendarPinnedReminder::schedule(calendarWithDefaults(c.calendarDefaults), {event});
        std::vector<qint64> minutes;
        // Cases without reminders skip this loop; for them the comparison of the minutes below
        // does the checking.
        for (const auto& r : reminders) {
            // Recovers the lead from the two dates: 09:00 less 08:50 is 600 seconds, or 10
            // minutes. Rounding keeps floating-point dates from missing a whole minute.
            minutes.push_back(qint64(std::llround((r.startsAt - r.firesAt) / 60)));
            // Reminders of one event share an id, since it names the occurrence and not the rule.
            EXPECT_EQ(r.id, reminders.front().id) << c.name;
            EXPECT_EQ(r.startsAt, at("2024-05-01T09:00:00+02:00")) << c.name;
            EXPECT_EQ(r.endsAt, at("2024-05-01T10:00:00+02:00")) << c.name;
            EXPECT_FALSE(r.allDay) << c.name;
        }
        // Sorted because these cases do not settle the order within one event.
        std::sort(minutes.begin(), minutes.end());
        EXPECT_EQ(minutes, c.minutesBefore) << c.name;
    }
}

TEST_F(CalendarPinnedReminderTest, EventsFollowEachOtherInTheirOrder)
{
    GoogleEventResource second = timedEvent("ev2");
    second.reminders = overrides({popup(5)});
    GoogleEventResource skipped = timedEvent("ev3");
    skipped.status = text("cancelled");
    // The first event gives two reminders from the defaults, the cancelled one gives none and the
    // last gives one from its override, which makes three with no gap.
    const auto reminders = CalendarPinnedReminder::schedule(calendarWithDefaults({popup(10), popup(20)}),
                                                            {timedEvent("ev1"), skipped, second});
    // Stops the test here if the count is wrong, as the checks below index into the list.
    ASSERT_EQ(reminders.size(), 3u);
    EXPECT_EQ(reminders[0].id, reminders[1].id);
    EXPECT_NE(reminders[2].id, reminders[0].id);
    EXPECT_EQ(reminders[2].id,
              CalendarPinnedReminder::identity(text("primary"), text("ev2"), at("2024-05-01T09:00:00+02:00")));
    EXPECT_EQ(reminders[2].firesAt, at("2024-05-01T08:55:00+02:00"));
}

TEST_F(CalendarPinnedReminderTest, TitlesAreTheSummaryAsItIs)
{
    // Only an empty or missing summary gets the substitute title; three spaces are kept, for there
    // is no trimming.
    const std::pair<std::optional<QString>, QString> cases[] = {
        {text("Stand-up"), text("Stand-up")},
        {text("   "), text("   ")},
        {text(""), text("Untitled event")},
        {std::nullopt, text("Untitled event")},
    };
    for (const auto& [summary, title] : cases) {
        GoogleEventResource event = timedEvent();
        event.summary = summary;
        const auto reminders = CalendarPinnedReminder::schedule(calendarWithDefaults({popup(10)}), {event});
        ASSERT_EQ(reminders.size(), 1u);
        EXPECT_EQ(reminders[0].title, title);
    }
}

TEST_F(CalendarPinnedReminderTest, AllDayEventsBeginAtMidnightOfTheirZone)
{
    struct Case {
        const char* name;
        std::optional<QString> calendarZone;
        std::optional<QString> eventZone;
        const char* startsAt;
    };
    // The event's zone is asked first, then the calendar's, then this computer's. A zone that is
    // named but unknown goes straight to this computer's: Mars/Olympus gives Berlin's +02:00 and
    // not the calendar's New York.
    const Case cases[] = {
        {"the calendar's zone", text("America/New_York"), std::nullopt, "2024-05-01T00:00:00-04:00"},
        {"the event's own zone first", text("America/New_York"), text("Asia/Tokyo"), "2024-05-01T00:00:00+09:00"},
        {"no zone named: this computer's", std::nullopt, std::nullopt, "2024-05-01T00:00:00+02:00"},
        {"an unknown zone: this computer's", text("America/New_York"), text("Mars/Olympus"),
         "2024-05-01T00:00:00+02:00"},
        {"not a zone name: this computer's", text("Asia/../America/New_York"), std::nullopt,
         "2024-05-01T00:00:00+02:00"},
    };
    for (const Case& c : cases) {
        GoogleCalendarListItem calendar = calendarWithDefaults({popup(15)});
        calendar.timeZone = c.calendarZone;
        GoogleEventResource event = timedEvent();
        event.start = GoogleEventDate{text("2024-05-01"), std::nullopt, c.eventZone};
        event.end = GoogleEventDate{text("2024-05-03"), std::nullopt, c.eventZone};
        const auto reminders = CalendarPinnedReminder::schedule(calendar, {event});
        ASSERT_EQ(reminders.size(), 1u) << c.name;
        EXPECT_EQ(reminders[0].startsAt, at(c.startsAt)) << c.name;
        // The end day is exclusive, so 1 to 3 May is two days. Counting them as 86,400 seconds
        // each holds because none of these zones changes its clocks on those days.
        EXPECT_EQ(reminders[0].endsAt, reminders[0].startsAt + 2 * 86400.0) << c.name;
        // Fires at 23:45 on 30 April in the zone that was chosen.
        EXPECT_EQ(reminders[0].firesAt, reminders[0].startsAt - 15 * 60.0) << c.name;
        EXPECT_TRUE(reminders[0].allDay) << c.name;
        EXPECT_EQ(reminders[0].timeLabel(), text("All day"));
    }
}

TEST_F(CalendarPinnedReminderTest, IdentityNamesOneOccurrence)
{
    struct Case {
        const char* calendarID;
        const char* eventID;
        double start;
        const char* text; // the digested JSON text
    };
    const Case cases[] = {
        {"primary", "ev1", 1714550400.0, R"(["primary","ev1","1714550400.0"])"},
        {"team/calendar@group", "e\"v\\1", 1714550400.25, R"(["team\/calendar@group","e\"v\\1","1714550400.25"])"},
        {"tab\there", "ünï", -86400.5, "[\"tab\\there\",\"ünï\",\"-86400.5\"]"},
        {"bell\x07", "0", 0.1, R"(["bell\u0007","0","0.1"])"},
        {"primary", "far", 1e16, R"(["primary","far","1e+16"])"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalendarPinnedReminder::identity(text(c.calendarID), text(c.eventID), Date(c.start)),
                  sha256Hex(QByteArray(c.text)))
            << c.text;
    // The loop uses sha256Hex on the expected side, so a change in that function would go
    // unnoticed there; this fixed digest catches it.
    EXPECT_EQ(CalendarPinnedReminder::identity(text("primary"), text("ev1"), Date(1714550400)),
              text("4308b3e3caf5c3187ceaaf9581c3d06e6079d6de74ab18c665526a88a5344483"));

    // Moving the event gives a new identity; another refresh of the same one does not.
    GoogleEventResource moved = timedEvent();
    // 09:30 is still before the end at 10:00, so the moved event gives a reminder to compare.
    moved.start->dateTime = text("2024-05-01T09:30:00+02:00");
    const auto calendar = calendarWithDefaults({popup(10)});
    const auto first = CalendarPinnedReminder::schedule(calendar, {timedEvent()});
    EXPECT_EQ(first, CalendarPinnedReminder::schedule(calendar, {timedEvent()}));
    EXPECT_NE(first.at(0).id, CalendarPinnedReminder::schedule(calendar, {moved}).at(0).id);
}

TEST_F(CalendarPinnedReminderTest, TimeLabels)
{
    struct Case {
        const char* locale;
        const char* startsAt;
        const char* now;
        const char* label;
    };
    // The date is left out when the start falls on the same local day as now, even if it has
    // passed, as at 23:59. The day decides and not the distance: 23:30 seen from 00:10 is 40
    // minutes ago, yet it shows its date.
    const Case cases[] = {
        {"en_US", "2024-05-01T09:30:00+02:00", "2024-05-01T08:00:00+02:00", "9:30 AM"},
        {"en_US", "2024-05-01T09:30:00+02:00", "2024-05-01T23:59:00+02:00", "9:30 AM"},
        {"en_US", "2024-05-02T09:30:00+02:00", "2024-05-01T23:59:00+02:00", "5/2/24 9:30 AM"},
        {"en_US", "2024-04-30T23:30:00+02:00", "2024-05-01T00:10:00+02:00", "4/30/24 11:30 PM"},
        {"de_DE", "2024-05-01T09:30:00+02:00", "2024-05-01T08:00:00+02:00", "09:30"},
        {"de_DE", "2024-05-02T09:30:00+02:00", "2024-05-01T08:00:00+02:00", "02.05.24 09:30"},
        // The C locale's short forms carry seconds, which a start never shows.
        {"C", "2024-05-01T09:30:00+02:00", "2024-05-01T08:00:00+02:00", "09:30"},
        {"C", "2024-05-02T09:30:00+02:00", "2024-05-01T08:00:00+02:00", "2 May 2024 09:30"},
    };
    for (const Case& c : cases) {
        // Pinned again for each case because timeLabel() takes its wording from the default
        // locale.
        zone.pin("Europe/Berlin", c.locale);
        CalendarPinnedReminder reminder;
        reminder.startsAt = at(c.startsAt);
        EXPECT_EQ(reminder.timeLabel(at(c.now)), text(c.label)) << c.locale << " " << c.startsAt;
    }
}

TEST_F(CalendarPinnedReminderTest, WritesAndReadsItsFields)
{
    const auto reminder = CalendarPinnedReminder::schedule(calendarWithDefaults({popup(10)}), {timedEvent()}).at(0);
    const Json written = toJson(reminder);
    // Dates are stored as plain numbers of seconds since the reference date, not as formatted
    // text.
    EXPECT_EQ(written["startsAt"], Json(at("2024-05-01T09:00:00+02:00").secondsSinceReferenceDate()));
    EXPECT_EQ(readCalendarPinnedReminder(written), reminder);
    Json missing = written;
    // A missing field is an error and is not filled with a default.
    missing.erase("firesAt");
    EXPECT_THROW(readCalendarPinnedReminder(missing), JsonError);
}
