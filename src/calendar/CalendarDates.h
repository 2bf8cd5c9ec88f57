#pragma once

#include "common/Date.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>
#include <QTimeZone>

#include <optional>
#include <vector>

namespace velmo {

// Day arithmetic shared by the calendar service and its views: the day key that names a local
// day ("yyyy-MM-dd"), the calendar all day arithmetic uses, and the six-week grid of a month.
class CalendarDates {
public:
    // A Gregorian calendar in one time zone with a locale and a first weekday. Every date it
    // returns for a wall-clock time exists: a time that a daylight-saving change skips becomes
    // the first time after the gap, and a time that happens twice is its first occurrence.
    class Calendar {
    public:
        Calendar(QTimeZone zone, QLocale locale, Qt::DayOfWeek firstWeekday);

        const QTimeZone& timeZone() const { return m_zone; }
        const QLocale& locale() const { return m_locale; }
        Qt::DayOfWeek firstWeekday() const { return m_firstWeekday; }

        // The local day and the wall-clock time of a date.
        QDateTime local(Date date) const;
        QDate dayOf(Date date) const;
        bool isSameDay(Date a, Date b) const { return dayOf(a) == dayOf(b); }

        // The instant of a wall-clock time on a day.
        Date at(QDate day, QTime time) const;
        Date startOfDay(QDate day) const { return at(day, QTime(0, 0)); }
        Date startOfDay(Date date) const { return startOfDay(dayOf(date)); }
        // The same wall-clock time `days` calendar days later (earlier when negative).
        Date addingDays(Date date, int days) const;

        std::optional<Date> day(const QString& key) const;
        QString dayString(Date date) const;
        std::vector<Date> monthDays(Date date) const;

    private:
        int offsetAt(qint64 utcSeconds) const;

        QTimeZone m_zone;
        QLocale m_locale;
        Qt::DayOfWeek m_firstWeekday;
    };

    // A new calendar on each use: the current time zone, the current locale and its first
    // weekday, so a change of either applies at once.
    static Calendar calendar();

    // The midnight of the local day a key names, or nothing unless the key is a real day
    // written exactly "yyyy-MM-dd".
    static std::optional<Date> day(const QString& key) { return calendar().day(key); }
    // The key of the local day that contains the date.
    static QString dayString(Date date) { return calendar().dayString(date); }
    // The 42 local midnights of the six weeks shown for the month that contains the date,
    // starting on the first weekday on or before the 1st.
    static std::vector<Date> monthDays(Date date) { return calendar().monthDays(date); }

    // The day a key names, in no time zone: four-digit year, two-digit month and day.
    static std::optional<QDate> parseDayKey(const QString& key);
    static QString dayKey(QDate day);

    // An instant as Google is sent it: ISO 8601 in UTC to the whole second (the fraction
    // dropped) with the designator Z, "2024-05-01T08:00:00Z".
    static QString internetTime(Date date);
};

} // namespace velmo
