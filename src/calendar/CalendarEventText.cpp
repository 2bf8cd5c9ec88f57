#include "CalendarEventText.h"

#include <QRegularExpression>

namespace velmo::CalendarEventText {

namespace {

// The locale's long date pattern without the year, so the month and the day stay in the order
// and with the punctuation the locale uses ("dddd, MMMM d" in English, "dddd, d. MMMM" in
// German).
QString withoutYear(const QLocale& locale)
{
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression year(QStringLiteral("[\\s,./-]*y+[\\s,./-]*"));
    const QRegularExpressionMatch match = year.match(pattern);
    if (!match.hasMatch())
        return pattern;
    const bool atEnd = match.capturedEnd() == pattern.size();
    const bool atStart = match.capturedStart() == 0;
    pattern.replace(match.capturedStart(), match.capturedLength(), atEnd || atStart ? QString() : QStringLiteral(" "));
    return pattern.trimmed();
}

// The same without the weekday, and with the month's abbreviated name.
QString monthAndDayPattern(const QLocale& locale)
{
    QString pattern = withoutYear(locale);
    static const QRegularExpression weekday(QStringLiteral("d{3,4}[\\s,.]*"));
    pattern.remove(weekday);
    static const QRegularExpression month(QStringLiteral("M{3,4}"));
    pattern.replace(month, QStringLiteral("MMM"));
    return pattern.trimmed();
}

// Some locale data separates the time from its AM/PM marker by a narrow no-break space; the
// rest of the label uses ordinary spaces, so the marker does too.
QString plainSpaces(QString text)
{
    text.replace(QChar(0x202F), QLatin1Char(' '));
    return text;
}

} // namespace

QString withoutSeconds(QString format)
{
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    format.remove(seconds);
    return format;
}

QString shortTimeFormat(const QLocale& locale)
{
    return withoutSeconds(locale.timeFormat(QLocale::ShortFormat));
}

namespace {

QString shortTime(const QDateTime& local, const QLocale& locale)
{
    return plainSpaces(locale.toString(local.time(), shortTimeFormat(locale)));
}

QString abbreviatedDateTime(const QDateTime& local, const QLocale& locale)
{
    const QString day = locale.toString(local.date(), monthAndDayPattern(locale));
    return day + QStringLiteral(", ") + locale.toString(local.date(), QStringLiteral("yyyy")) + QStringLiteral(", ")
           + shortTime(local, locale);
}

} // namespace

QString title(const GoogleEventResource& event)
{
    if (event.summary && !event.summary->isEmpty())
        return *event.summary;
    return QStringLiteral("Untitled event");
}

bool isRecurring(const GoogleEventResource& event)
{
    return event.recurringEventId.has_value() || (event.recurrence && !event.recurrence->isEmpty());
}

QString timeLabel(const GoogleEventResource& event)
{
    if (!event.start || !event.end)
        return {};
    const std::optional<Date> start = event.start->instant();
    const std::optional<Date> end = event.end->instant();
    if (!start || !end)
        return {};
    const CalendarDates::Calendar calendar = CalendarDates::calendar();
    const QLocale& locale = calendar.locale();
    const QString dash = QStringLiteral(" – ");
    if (event.start->date) {
        const QDate first = calendar.dayOf(*start);
        // Google's end of an all-day event is the day after its last day.
        const QDate last = calendar.dayOf(*end).addDays(-1);
        if (first == last)
            return QStringLiteral("All day");
        return QStringLiteral("All day · ") + shortDay(first, locale) + dash + shortDay(last, locale);
    }
    const QDateTime from = calendar.local(*start);
    const QDateTime to = calendar.local(*end);
    if (calendar.isSameDay(*start, *end))
        return shortTime(from, locale) + dash + shortTime(to, locale);
    return abbreviatedDateTime(from, locale) + dash + abbreviatedDateTime(to, locale);
}

QString dayTitle(QDate day, const QLocale& locale)
{
    return locale.toString(day, withoutYear(locale));
}

QString shortDay(QDate day, const QLocale& locale)
{
    return locale.toString(day, monthAndDayPattern(locale));
}

QString longDate(QDate day, const QLocale& locale)
{
    return locale.toString(day, QLocale::LongFormat);
}

QString monthTitle(QDate day, const QLocale& locale)
{
    return locale.standaloneMonthName(day.month(), QLocale::LongFormat) + QLatin1Char(' ')
           + QString::number(day.year());
}

QString zoneName(const QString& zoneID)
{
    QString name = zoneID;
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    return name;
}

} // namespace velmo::CalendarEventText
