#include "calendar/CalendarDates.h"

#include "CalendarTestSupport.h"
#include "PinnedTimeZone.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmo;
using velmo::test::at;
using velmo::test::text;

namespace {

class CalendarDatesTest : public ::testing::Test {
protected:
    test::PinnedTimeZone zone{"Europe/Berlin", "en_GB"};
};

} // namespace

TEST_F(CalendarDatesTest, DayKeysNameRealDaysWrittenExactly)
{
    struct Case {
        const char* key;
        std::optional<Date> midnight;
    };
    const Case cases[] = {
        {"2024-02-29", at("2024-02-29T00:00:00+01:00")},
        {"2024-07-01", at("2024-07-01T00:00:00+02:00")},
        {"2024-03-31", at("2024-03-31T00:00:00+01:00")}, // the day clocks go forward
        {"1950-06-15", at("1950-06-15T00:00:00+01:00")},
        {"2024-02-30", std::nullopt},
        {"2023-02-29", std::nullopt},
        {"2024-13-01", std::nullopt},
        {"2024-00-10", std::nullopt},
        {"0000-01-01", std::nullopt},
        {"2024-2-3", std::nullopt},
        {"2024-02-03x", std::nullopt},
        {" 2024-02-03", std::nullopt},
        {"2024/02/03", std::nullopt},
        {"2024-02-03T00:00:00Z", std::nullopt},
        {"+024-02-03", std::nullopt},
        {"２０２４-02-03", std::nullopt}, // digits other than ASCII
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const QString key = QString::fromUtf8(c.key);
        EXPECT_EQ(CalendarDates::day(key), c.midnight) << c.key;
        if (c.midnight) {
            EXPECT_EQ(CalendarDates::dayString(*c.midnight), key) << c.key;
        }
    }
}

TEST_F(CalendarDatesTest, DayStringNamesTheLocalDayThatHoldsTheDate)
{
    const std::pair<const char*, const char*> cases[] = {
        {"2024-05-01T00:00:00+02:00", "2024-05-01"},
        {"2024-05-01T23:59:59+02:00", "2024-05-01"},
        {"2024-05-01T23:59:59.999+02:00", "2024-05-01"},
        {"2024-05-01T22:30:00Z", "2024-05-02"}, // already the next day in Berlin
        {"2024-12-31T23:00:00Z", "2025-01-01"},
        {"1969-12-31T23:00:00Z", "1970-01-01"},
        {"2024-10-27T02:30:00+01:00", "2024-10-27"}, // the second 02:30 of the day clocks go back
    };
    for (const auto& [instant, key] : cases)
        EXPECT_EQ(CalendarDates::dayString(at(instant)), QString::fromLatin1(key)) << instant;
}

TEST_F(CalendarDatesTest, MonthGridHoldsSixWeeksOfLocalMidnights)
{
    struct Case {
        const char* locale;
        const char* dayInMonth;
        const char* firstCell;
    };
    const Case cases[] = {
        // March 2024 begins on a Friday; the 31st is the day clocks go forward.
        {"en_GB", "2024-03-15T12:00:00+01:00", "2024-02-26"},
        {"en_US", "2024-03-15T12:00:00+01:00", "2024-02-25"},
        // A month beginning on the first weekday starts on the 1st.
        {"en_GB", "2024-04-30T23:59:00+02:00", "2024-04-01"},
        {"en_US", "2024-09-01T00:00:00+02:00", "2024-09-01"},
        // Monday first and a month beginning on a Sunday: six days before it.
        {"en_GB", "2024-09-10T08:00:00+02:00", "2024-08-26"},
        // February 2026 fits in four weeks and still gets six.
        {"en_US", "2026-02-14T08:00:00+01:00", "2026-02-01"},
        // October 2024, with the change back to winter time on the 27th.
        {"de_DE", "2024-10-01T00:00:00+02:00", "2024-09-30"},
        // A locale whose week starts on Saturday.
        {"ar_EG", "2024-03-15T12:00:00+01:00", "2024-02-24"},
    };
    for (const Case& c : cases) {
        zone.pin("Europe/Berlin", c.locale);
        const std::vector<Date> grid = CalendarDates::monthDays(at(c.dayInMonth));
        ASSERT_EQ(grid.size(), 42u) << c.dayInMonth;
        EXPECT_EQ(CalendarDates::dayString(grid.front()), QString::fromLatin1(c.firstCell))
            << c.locale << " " << c.dayInMonth;
        const CalendarDates::Calendar calendar = CalendarDates::calendar();
        QDate expected = *CalendarDates::parseDayKey(QString::fromLatin1(c.firstCell));
        for (const Date cell : grid) {
            EXPECT_EQ(calendar.local(cell), QDateTime(expected, QTime(0, 0), calendar.timeZone())) << c.dayInMonth;
            expected = expected.addDays(1);
        }
    }
}

TEST_F(CalendarDatesTest, WallClockTimesThatClockChangesSkipOrRepeat)
{
    struct Case {
        const char* zone;
        const char* day;
        QTime time;
        const char* instant;
    };
    const Case cases[] = {
        {"Europe/Berlin", "2024-05-01", QTime(9, 0), "2024-05-01T09:00:00+02:00"},
        // 02:30 does not exist on 31 March: the first time after the gap.
        {"Europe/Berlin", "2024-03-31", QTime(2, 30), "2024-03-31T03:00:00+02:00"},
        {"Europe/Berlin", "2024-03-31", QTime(3, 0), "2024-03-31T03:00:00+02:00"},
        {"Europe/Berlin", "2024-03-31", QTime(1, 59, 59), "2024-03-31T01:59:59+01:00"},
        // 02:30 happens twice on 27 October: the first one.
        {"Europe/Berlin", "2024-10-27", QTime(2, 30), "2024-10-27T02:30:00+02:00"},
        // São Paulo skipped midnight on 4 November 2018: that day began at 01:00.
        {"America/Sao_Paulo", "2018-11-04", QTime(0, 0), "2018-11-04T01:00:00-02:00"},
        {"America/Sao_Paulo", "2018-11-05", QTime(0, 0), "2018-11-05T00:00:00-02:00"},
        // Lord Howe moves its clocks by half an hour.
        {"Australia/Lord_Howe", "2024-10-06", QTime(2, 15), "2024-10-06T02:30:00+11:00"},
        // Samoa skipped the whole of 30 December 2011.
        {"Pacific/Apia", "2011-12-30", QTime(9, 0), "2011-12-31T00:00:00+14:00"},
    };
    for (const Case& c : cases) {
        const CalendarDates::Calendar calendar(QTimeZone(c.zone), QLocale::c(), Qt::Monday);
        const QDate day = *CalendarDates::parseDayKey(QString::fromLatin1(c.day));
        EXPECT_EQ(calendar.at(day, c.time), at(c.instant)) << c.zone << " " << c.day;
    }
}

TEST_F(CalendarDatesTest, AddingDaysKeepsTheWallClockTime)
{
    const CalendarDates::Calendar calendar = CalendarDates::calendar();
    EXPECT_EQ(calendar.addingDays(at("2024-03-30T09:15:00.5+01:00"), 1), at("2024-03-31T09:15:00.5+02:00"));
    EXPECT_EQ(calendar.addingDays(at("2024-03-31T00:00:00+01:00"), -1), at("2024-03-30T00:00:00+01:00"));
    EXPECT_EQ(calendar.addingDays(at("2024-10-28T00:00:00+01:00"), -1), at("2024-10-27T00:00:00+02:00"));
    EXPECT_EQ(calendar.addingDays(at("2024-03-30T02:30:00+01:00"), 1), at("2024-03-31T03:00:00+02:00"));
}
