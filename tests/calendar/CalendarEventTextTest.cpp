/*
 * Checks the wording shown for an event: its time label, its title, whether it repeats, and the
 * names of days, months and zones. timeLabel() is given just the event, so it depends on the
 * default zone and locale, which PinnedTimeZone sets while it is in scope; the day and month
 * functions are handed their locale. Dates that cannot be read give an empty label instead of an
 * error.
 */
#include "calendar/CalendarEventText.h"

#include "CalendarControllerFixture.h"

#include <gtest/gtest.h>

namespace velmo::test {
namespace {

// A boundary given as nullopt stays absent, which is a different case from a GoogleEventDate with
// no fields set.
GoogleEventResource withDates(std::optional<GoogleEventDate> start, std::optional<GoogleEventDate> end)
{
    GoogleEventResource event;
    event.id = QStringLiteral("e");
    event.start = std::move(start);
    event.end = std::move(end);
    return event;
}

GoogleEventDate textDay(const char* key)
{
    return GoogleEventDate{QString::fromUtf8(key), std::nullopt, std::nullopt};
}

GoogleEventDate textInstant(const char* text)
{
    return GoogleEventDate{std::nullopt, QString::fromUtf8(text), std::nullopt};
}

TEST(CalendarEventTextTest, TimeLabelsInBerlinInEnglish)
{
    PinnedTimeZone zone("Europe/Berlin", "en_US");
    struct Case {
        const char* name;
        GoogleEventResource event;
        const char* expected;
    };
    // The end of an all-day event is exclusive: 4 to 7 March reads as Mar 4 – Mar 6, and a single
    // day shows no dates. Instants are turned into Berlin time, so 08:00Z reads 9:00 AM. Dates
    // appear once start and end fall on different local days. An instant without an offset counts
    // as unreadable, and one bad boundary empties the whole label.
    const Case cases[] = {
        {"one all-day day", withDates(textDay("2024-03-04"), textDay("2024-03-05")), "All day"},
        {"three all-day days", withDates(textDay("2024-03-04"), textDay("2024-03-07")), "All day · Mar 4 – Mar 6"},
        {"an hour", withDates(textInstant("2024-03-04T09:00:00+01:00"), textInstant("2024-03-04T10:00:00+01:00")),
         "9:00 AM – 10:00 AM"},
        {"fractional seconds",
         withDates(textInstant("2024-03-04T09:00:00.000+01:00"), textInstant("2024-03-04T10:00:00.250+01:00")),
         "9:00 AM – 10:00 AM"},
        {"another offset", withDates(textInstant("2024-03-04T08:00:00Z"), textInstant("2024-03-04T09:30:00Z")),
         "9:00 AM – 10:30 AM"},
        {"past midnight", withDates(textInstant("2024-03-04T23:00:00+01:00"), textInstant("2024-03-05T01:00:00+01:00")),
         "Mar 4, 2024, 11:00 PM – Mar 5, 2024, 1:00 AM"},
        {"no zone designator", withDates(textInstant("2024-03-04T09:00:00"), textInstant("2024-03-04T10:00:00+01:00")),
         ""},
        {"no start", withDates(std::nullopt, textDay("2024-03-05")), ""},
        {"no end", withDates(textDay("2024-03-04"), std::nullopt), ""},
        {"an empty boundary", withDates(GoogleEventDate{}, textDay("2024-03-05")), ""},
        {"a day that is no day", withDates(textDay("2024-02-30"), textDay("2024-03-01")), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalendarEventText::timeLabel(c.event), QString::fromUtf8(c.expected)) << c.name;
}

TEST(CalendarEventTextTest, TitlesAndRepetition)
{
    GoogleEventResource event;
    EXPECT_EQ(CalendarEventText::title(event), QStringLiteral("Untitled event"));
    // A summary that is present but empty is treated like a missing one.
    event.summary = QString();
    EXPECT_EQ(CalendarEventText::title(event), QStringLiteral("Untitled event"));
    event.summary = QStringLiteral("Review");
    EXPECT_EQ(CalendarEventText::title(event), QStringLiteral("Review"));

    EXPECT_FALSE(CalendarEventText::isRecurring(event));
    // A list without rules does not make an event repeat.
    event.recurrence = QStringList();
    EXPECT_FALSE(CalendarEventText::isRecurring(event)) << "empty rules alone";
    event.recurrence = QStringList{QStringLiteral("RRULE:FREQ=DAILY")};
    EXPECT_TRUE(CalendarEventText::isRecurring(event));
    // The rules are removed so that the next check rests on the series id alone, whose mere
    // presence is enough.
    event.recurrence.reset();
    event.recurringEventId = QString();
    EXPECT_TRUE(CalendarEventText::isRecurring(event)) << "an occurrence, even with an empty series id";
}

TEST(CalendarEventTextTest, DayWordsFollowTheLocale)
{
    PinnedTimeZone zone("America/New_York", "en_US");
    const QDate march4(2024, 3, 4);
    // QLocale() is the default locale, here the pinned en_US.
    EXPECT_EQ(CalendarEventText::dayTitle(march4, QLocale()), QStringLiteral("Monday, March 4"));
    EXPECT_EQ(CalendarEventText::longDate(march4, QLocale()), QStringLiteral("Monday, March 4, 2024"));
    EXPECT_EQ(CalendarEventText::monthTitle(march4, QLocale()), QStringLiteral("March 2024"));
    // The underscore becomes a space and the region stays in front.
    EXPECT_EQ(CalendarEventText::zoneName(QStringLiteral("America/New_York")), QStringLiteral("America/New York"));
    const QLocale german(QStringLiteral("de_DE"));
    // The locale decides the order of day and month as well as the words, and the one passed in
    // wins over the pinned default.
    EXPECT_EQ(CalendarEventText::dayTitle(march4, german), QStringLiteral("Montag, 4. März"));
    EXPECT_EQ(CalendarEventText::shortDay(march4, german), QStringLiteral("4. März"));
}

} // namespace
} // namespace velmo::test
