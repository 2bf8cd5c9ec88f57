/*
 * Builds event drafts under a pinned time zone and checks the times, the saving rule and the JSON
 * payload they yield. The small builders at the top make event resources, and a draft starts
 * either from one of these or, for a new event, from just a calendar, a day and a zone. The cases
 * then switch a draft between all-day and timed or edit its public fields, and read back its
 * dates, validationError() or payload(). Two conventions meet here: an all-day event ends on the
 * day after its last one, while the draft's end lies on the last day itself.
 */
#include "calendar/CalendarEventDraft.h"

#include "CalendarTestSupport.h"
#include "PinnedTimeZone.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace velmo;
using velmo::test::at;
using velmo::test::text;
using Code = VelmoCalendarError::Code;

namespace {

// The fields are day, instant and zone, in that order. A boundary that carries a day makes the
// draft all-day, even if the day cannot be read.
GoogleEventDate draftDay(const char* key)
{
    return {text(key), std::nullopt, std::nullopt};
}

// Without a zone here, the draft takes the one handed to its constructor.
GoogleEventDate draftInstant(const char* dateTime, std::optional<QString> zone = std::nullopt)
{
    return {std::nullopt, text(dateTime), zone};
}

// Either boundary may be left out to see what the draft puts in its place.
GoogleEventResource draftEvent(std::optional<GoogleEventDate> start, std::optional<GoogleEventDate> end)
{
    GoogleEventResource e;
    e.id = text("ev1");
    e.etag = text("\"1\"");
    e.summary = text("Review");
    e.start = std::move(start);
    e.end = std::move(end);
    return e;
}

// Reduces the error to its code so that a case can compare it; nullopt means that nothing keeps
// the draft from being saved.
std::optional<Code> problem(const CalendarEventDraft& draft)
{
    const auto error = draft.validationError();
    return error ? std::optional(error->code()) : std::nullopt;
}

class CalendarEventDraftTest : public ::testing::Test {
protected:
    test::PinnedTimeZone zone{"Europe/Berlin"};
    // Only the day counts for a new draft: 15:20 must not show up in its times, which run from
    // 09:00 to 10:00.
    const Date selectedDay = at("2024-05-01T15:20:00+02:00");
};

} // namespace

TEST_F(CalendarEventDraftTest, ANewEventRunsFromNineToTen)
{
    const CalendarEventDraft draft(text("primary"), selectedDay, text("Europe/Berlin"));
    EXPECT_EQ(draft.start, at("2024-05-01T09:00:00+02:00"));
    EXPECT_EQ(draft.end, at("2024-05-01T10:00:00+02:00"));
    EXPECT_FALSE(draft.allDay());
    EXPECT_EQ(draft.original(), std::nullopt);
    EXPECT_EQ(draft.calendarID(), text("primary"));
    EXPECT_TRUE(draft.title.isEmpty() && draft.location.isEmpty() && draft.notes.isEmpty());
    // The dates are valid already, so a fresh draft lacks nothing but a title.
    EXPECT_EQ(problem(draft), Code::emptyTitle);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(draft.creationID()).hasMatch())
        << draft.creationID().toStdString();

    // Equal arguments still give separate drafts: both identifiers are made anew for each one.
    const CalendarEventDraft other(text("primary"), selectedDay, text("Europe/Berlin"));
    EXPECT_NE(draft.id(), other.id());
    EXPECT_NE(draft.creationID(), other.creationID());

    // Instants go out in UTC, so 09:00 at +02:00 becomes 07:00Z, with the zone named beside them.
    // The unused date is written as null rather than left out. A new event also sends its creation
    // ID as "id", which is spliced into the expected text because it differs on each run.
    EXPECT_EQ(draft.payload(), Json::parse(R"({
        "summary": "", "location": "", "description": "",
        "start": {"date": null, "dateTime": "2024-05-01T07:00:00Z", "timeZone": "Europe/Berlin"},
        "end": {"date": null, "dateTime": "2024-05-01T08:00:00Z", "timeZone": "Europe/Berlin"},
        "id": ")" + draft.creationID().toStdString()
                                           + R"("})"));
}

TEST_F(CalendarEventDraftTest, NineOClockThatTheClocksSkip)
{
    // A zone whose clocks jump from 09:00 to 10:00 on the last Sunday of March: the draft
    // starts at the first time after the gap and lasts an hour.
    zone.pin("XST-1XDT,M3.5.0/9,M10.5.0/10");
    // The jump happens at 08:00Z, which is 10:00 at +02:00. The end has to follow the moved start:
    // 10:00 on the wall clock would be the same instant as the start and leave a timed draft of no
    // length, which does not validate.
    const CalendarEventDraft draft(text("primary"), at("2024-03-31T15:00:00+02:00"), text("Europe/Berlin"));
    EXPECT_EQ(draft.start, at("2024-03-31T10:00:00+02:00"));
    EXPECT_EQ(draft.end, at("2024-03-31T11:00:00+02:00"));

    // Switching an all-day draft on that day to timed meets the same gap.
    CalendarEventDraft allDay(text("primary"), at("2024-03-31T15:00:00+02:00"), text("Europe/Berlin"),
                              draftEvent(draftDay("2024-03-31"), draftDay("2024-04-01")));
    // The event's end of 1 April is exclusive, so first and last day are both 31 March and the
    // 09:00 and 10:00 put on them would fall together without the extra hour.
    allDay.setAllDay(false);
    EXPECT_EQ(allDay.start, at("2024-03-31T10:00:00+02:00"));
    EXPECT_EQ(allDay.end, at("2024-03-31T11:00:00+02:00"));
}

TEST_F(CalendarEventDraftTest, DraftsOfExistingEvents)
{
    // The start and end here are those expected of the draft, not those of the event.
    struct Case {
        const char* name;
        GoogleEventResource event;
        bool allDay;
        const char* start;
        const char* end;
        const char* timeZoneID;
    };
    // A missing end becomes the start plus one hour, and an all-day end then moves back one day to
    // the last day covered. For 3 May without an end that gives 01:00 on 3 May, then 01:00 on 2
    // May. The unreadable day goes the same way from the selected day: 09:00 on 1 May, 10:00, then
    // 10:00 on 30 April.
    const Case cases[] = {
        {"a timed event",
         draftEvent(draftInstant("2024-05-03T14:00:00+02:00"), draftInstant("2024-05-03T15:30:00+02:00")), false,
         "2024-05-03T14:00:00+02:00", "2024-05-03T15:30:00+02:00", "Europe/Paris"},
        {"a timed event without an end", draftEvent(draftInstant("2024-05-03T14:00:00+02:00"), std::nullopt), false,
         "2024-05-03T14:00:00+02:00", "2024-05-03T15:00:00+02:00", "Europe/Paris"},
        {"a timed event that names its zone",
         draftEvent(draftInstant("2024-05-03T08:00:00-04:00", text("America/New_York")),
                    draftInstant("2024-05-03T09:00:00-04:00")),
         false, "2024-05-03T14:00:00+02:00", "2024-05-03T15:00:00+02:00", "America/New_York"},
        {"a one-day all-day event", draftEvent(draftDay("2024-05-03"), draftDay("2024-05-04")), true,
         "2024-05-03T00:00:00+02:00", "2024-05-03T00:00:00+02:00", "Europe/Paris"},
        {"a three-day all-day event over the change of clocks",
         draftEvent(draftDay("2024-03-30"), draftDay("2024-04-02")), true, "2024-03-30T00:00:00+01:00",
         "2024-04-01T00:00:00+02:00", "Europe/Paris"},
        {"an all-day event without an end", draftEvent(draftDay("2024-05-03"), std::nullopt), true,
         "2024-05-03T00:00:00+02:00", "2024-05-02T01:00:00+02:00", "Europe/Paris"},
        // A start that cannot be read falls back to the selected day; a day marks it all-day
        // even then, which the dates then show as invalid.
        {"an unreadable timed start", draftEvent(draftInstant("soon"), std::nullopt), false,
         "2024-05-01T09:00:00+02:00", "2024-05-01T10:00:00+02:00", "Europe/Paris"},
        {"an unreadable day", draftEvent(draftDay("2024-02-30"), std::nullopt), true, "2024-05-01T09:00:00+02:00",
         "2024-04-30T10:00:00+02:00", "Europe/Paris"},
    };
    for (const Case& c : cases) {
        // Paris differs by name from both the pinned zone and the zone in the New York case, so
        // timeZoneID() tells which source was used. The zone named by the event's start comes
        // before this argument.
        const CalendarEventDraft draft(text("team"), selectedDay, text("Europe/Paris"), c.event);
        EXPECT_EQ(draft.allDay(), c.allDay) << c.name;
        EXPECT_EQ(draft.start, at(c.start)) << c.name;
        EXPECT_EQ(draft.end, at(c.end)) << c.name;
        EXPECT_EQ(draft.timeZoneID(), text(c.timeZoneID)) << c.name;
        // The event is kept as it came, including boundaries that could not be read.
        EXPECT_EQ(draft.original(), c.event) << c.name;
        EXPECT_EQ(draft.title, text("Review")) << c.name;
    }
}

TEST_F(CalendarEventDraftTest, AllDayEventsGoBackWithTheirExclusiveEnd)
{
    // Loading turns the exclusive 2 April into a last day of 1 April, and payload() has to add
    // that day back, or the event would lose a day with each save.
    CalendarEventDraft draft(text("team"), selectedDay, text("Europe/Berlin"),
                             draftEvent(draftDay("2024-03-30"), draftDay("2024-04-02")));
    // Only the title is trimmed; white space in the location and the notes is the user's and is
    // sent unchanged.
    draft.title = text("  Trip\n");
    draft.location = text(" Lisbon ");
    draft.notes = text("\tpack light ");
    EXPECT_EQ(problem(draft), std::nullopt);
    EXPECT_EQ(draft.payload(), Json::parse(R"({
        "summary": "Trip", "location": " Lisbon ", "description": "\tpack light ",
        "start": {"date": "2024-03-30", "dateTime": null, "timeZone": null},
        "end": {"date": "2024-04-02", "dateTime": null, "timeZone": null}})"));
}

TEST_F(CalendarEventDraftTest, SwitchingBetweenAllDayAndTimed)
{
    // Here allDay is the state to switch to, and the event has to begin in the opposite one.
    struct Case {
        const char* name;
        GoogleEventResource event;
        bool allDay;
        const char* start;
        const char* end;
    };
    // An end at midnight belongs to the day before, so 23:00 to 00:00 covers 3 May alone, while an
    // end at 01:00 on 4 May brings in that day too. An end before the start is raised to the first
    // day.
    const Case cases[] = {
        {"timed ending at midnight: one day",
         draftEvent(draftInstant("2024-05-03T23:00:00+02:00"), draftInstant("2024-05-04T00:00:00+02:00")), true,
         "2024-05-03T00:00:00+02:00", "2024-05-03T00:00:00+02:00"},
        {"timed within a day: that day",
         draftEvent(draftInstant("2024-05-03T09:00:00+02:00"), draftInstant("2024-05-03T10:00:00+02:00")), true,
         "2024-05-03T00:00:00+02:00", "2024-05-03T00:00:00+02:00"},
        {"timed over two days: both",
         draftEvent(draftInstant("2024-05-03T22:00:00+02:00"), draftInstant("2024-05-04T01:00:00+02:00")), true,
         "2024-05-03T00:00:00+02:00", "2024-05-04T00:00:00+02:00"},
        {"timed ending before it starts: one day",
         draftEvent(draftInstant("2024-05-03T10:00:00+02:00"), draftInstant("2024-05-02T10:00:00+02:00")), true,
         "2024-05-03T00:00:00+02:00", "2024-05-03T00:00:00+02:00"},
        {"three all-day days: 09:00 on the first to 10:00 on the third",
         draftEvent(draftDay("2024-05-03"), draftDay("2024-05-06")), false, "2024-05-03T09:00:00+02:00",
         "2024-05-05T10:00:00+02:00"},
        {"one all-day day: 09:00 to 10:00", draftEvent(draftDay("2024-05-03"), draftDay("2024-05-04")), false,
         "2024-05-03T09:00:00+02:00", "2024-05-03T10:00:00+02:00"},
    };
    for (const Case& c : cases) {
        CalendarEventDraft draft(text("team"), selectedDay, text("Europe/Berlin"), c.event);
        // If the draft were in the wanted state already, the switch would do nothing and the case
        // would prove nothing.
        ASSERT_NE(draft.allDay(), c.allDay) << c.name;
        // The creation ID has to outlive the switch, since it is the identifier the payload sends
        // for a new event.
        const QString creationID = draft.creationID();
        draft.setAllDay(c.allDay);
        EXPECT_EQ(draft.allDay(), c.allDay) << c.name;
        EXPECT_EQ(draft.start, at(c.start)) << c.name;
        EXPECT_EQ(draft.end, at(c.end)) << c.name;
        EXPECT_GE(draft.end, draft.start) << c.name;
        EXPECT_EQ(draft.creationID(), creationID) << c.name;
    }

    // Asking for what it already is leaves the user's times alone.
    CalendarEventDraft draft(text("team"), selectedDay, text("Europe/Berlin"));
    // An odd minute and an end before the start: if the call tidied the times in some way, the
    // comparison would show it.
    draft.start = at("2024-05-01T09:17:00+02:00");
    draft.end = at("2024-05-01T08:00:00+02:00");
    const CalendarEventDraft before = draft;
    draft.setAllDay(false);
    EXPECT_EQ(draft, before);
}

TEST_F(CalendarEventDraftTest, WhatKeepsADraftFromBeingSaved)
{
    struct Case {
        const char* name;
        bool allDay;
        const char* title;
        const char* start;
        const char* end;
        std::optional<Code> problem;
    };
    // The title is checked before the dates, so the first case reports emptyTitle although its end
    // is wrong too. A timed draft needs an end later than its start, if only by one second. An
    // all-day draft compares days and ignores the time, so 12:00 to 08:00 on the same day passes.
    const Case cases[] = {
        {"a title of spaces, even with wrong dates", false, " \n\t ", "2024-05-01T10:00:00+02:00",
         "2024-05-01T09:00:00+02:00", Code::emptyTitle},
        {"timed, ending when it starts", false, "Call", "2024-05-01T10:00:00+02:00", "2024-05-01T10:00:00+02:00",
         Code::invalidDates},
        {"timed, ending before it starts", false, "Call", "2024-05-01T10:00:00+02:00", "2024-05-01T09:59:59+02:00",
         Code::invalidDates},
        {"timed, one second long", false, "Call", "2024-05-01T10:00:00+02:00", "2024-05-01T10:00:01+02:00",
         std::nullopt},
        {"all-day, one day", true, "Trip", "2024-05-01T00:00:00+02:00", "2024-05-01T00:00:00+02:00", std::nullopt},
        {"all-day, the last day later in the first day", true, "Trip", "2024-05-01T12:00:00+02:00",
         "2024-05-01T08:00:00+02:00", std::nullopt},
        {"all-day, the last day before the first", true, "Trip", "2024-05-02T00:00:00+02:00",
         "2024-05-01T23:00:00+02:00", Code::invalidDates},
    };
    for (const Case& c : cases) {
        CalendarEventDraft draft(text("team"), selectedDay, text("Europe/Berlin"));
        // The switch comes before the dates are set because it rewrites both of them.
        draft.setAllDay(c.allDay);
        draft.title = text(c.title);
        draft.start = at(c.start);
        draft.end = at(c.end);
        EXPECT_EQ(problem(draft), c.problem) << c.name;
    }
}

TEST_F(CalendarEventDraftTest, AChangedEventSendsNoIdentifier)
{
    // The start carries 750 milliseconds, which the payload drops: 14:00:00.750 at +02:00 is sent
    // as 12:00:00Z.
    GoogleEventResource existing =
        draftEvent(draftInstant("2024-05-03T14:00:00.750+02:00"), draftInstant("2024-05-03T15:00:00+02:00"));
    existing.attendees =
        std::vector<GoogleEventResource::Attendee>{{text("you@example.com"), std::nullopt, std::nullopt}};
    existing.recurrence = QStringList{text("RRULE:FREQ=DAILY")};
    CalendarEventDraft draft(text("team"), selectedDay, text("Europe/Berlin"), existing);
    draft.title = text(" Review ");
    draft.location = text(" ");
    // Attendees and recurrence are not in the payload although the event has them, and neither is
    // an id. A description the event lacks is sent as an empty string.
    EXPECT_EQ(draft.payload(), Json::parse(R"({
        "summary": "Review", "location": " ", "description": "",
        "start": {"date": null, "dateTime": "2024-05-03T12:00:00Z", "timeZone": "Europe/Berlin"},
        "end": {"date": null, "dateTime": "2024-05-03T13:00:00Z", "timeZone": "Europe/Berlin"}})"));
}
