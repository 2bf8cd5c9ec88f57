/*
 * Turns a calendar's events into pop-up reminders, and words and stores those reminders.
 * schedule() drops events that need none, reads the boundaries through ReminderDates, takes the
 * lead times from popupMinutes() and makes one reminder per lead time. identity() digests text
 * spelled by appendJsonString() and appendDouble(), so a change to a single byte they write gives
 * the same event a different id.
 */
#include "CalendarPinnedReminder.h"

#include "CalendarDates.h"
#include "CalendarEventText.h"
#include "GoogleCalendarListItem.h"
#include "GoogleEventResource.h"
#include "common/Sha256.h"

#include <QTimeZone>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace velmo {

namespace {

constexpr qint64 longestLeadMinutes = 40'320; // 28 days

// A string as compact JSON text, with "/" escaped as "\/" (the identity digests this text,
// so its spelling must never change).
void appendJsonString(QByteArray& out, const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out.append('"');
    // The shortcut has to give the same bytes as the loop below, so this test must name each
    // character the loop escapes.
    const bool plain = std::none_of(utf8.begin(), utf8.end(), [](char c) {
        return c == '"' || c == '\\' || c == '/' || static_cast<unsigned char>(c) < 0x20;
    });
    if (plain) {
        out.append(utf8);
        out.append('"');
        return;
    }
    for (const char c : utf8) {
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '/': out.append("\\/"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out.append("\\u00");
                out.append(hex[(c >> 4) & 0xf]);
                out.append(hex[c & 0xf]);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

// The shortest text that reads back as the same double, always with a fraction part
// ("1714550400.0"); very large or very small magnitudes take an exponent ("1e+16").
void appendDouble(QByteArray& out, double value)
{
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Zero is named separately because its magnitude is below the lower bound. Under the upper
    // bound, 2^53, a double holds whole numbers exactly.
    const bool plain = value == 0 || (magnitude >= 1e-4 && magnitude < 9007199254740992.0);
    // Without a precision argument to_chars gives the shortest digits that read back as the same
    // value, and it ignores the locale, so the text is the same on each computer.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                            plain ? std::chars_format::fixed : std::chars_format::scientific);
    if (error != std::errc()) {
        out.append("0.0");
        return;
    }
    // A whole number comes out without a point: 1714550400 is written as "1714550400" and gets
    // ".0" added, while 0.5 stays "0.5". The exponent form is left alone.
    const qsizetype length = end - buffer;
    out.append(buffer, length);
    if (plain && std::find(buffer, end, '.') == end)
        out.append(".0");
}

// Only plain zone names ("Europe/Berlin", "Etc/GMT+5") reach the time zone database.
bool isZoneName(const QString& name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    // An empty part means a leading, trailing or doubled slash. Those and the dot parts are
    // refused because a zone name can serve as a relative file path in the zone database.
    for (const QString& part : name.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
        // The ASCII test is needed because isLetterOrNumber() accepts letters of every script; it
        // also makes the later toLatin1() lossless.
        for (const QChar c : part)
            if (!(c.unicode() < 128 && (c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'+' || c == u'.')))
                return false;
    }
    return true;
}

// Reads event dates for the reminders, where an all-day event begins at midnight of the
// zone it names (or its calendar's), not of this computer.
class ReminderDates {
public:
    // The locale and the first weekday have no effect on the start of a day, so fixed values do
    // for each calendar made here.
    explicit ReminderDates(const std::optional<QString>& calendarZone)
        : m_calendarZone(calendarZone)
        , m_current(QTimeZone::systemTimeZone(), QLocale::c(), Qt::Monday)
    {}

    std::optional<Date> read(const std::optional<GoogleEventDate>& date)
    {
        if (!date)
            return std::nullopt;
        if (date->date) {
            const auto day = CalendarDates::parseDayKey(*date->date);
            if (!day)
                return std::nullopt;
            // The event's own zone comes first, then its calendar's, then this computer's.
            // Midnight in Berlin and midnight in New York are different instants, so this choice
            // moves the reminder.
            const std::optional<QString>& name = date->timeZone ? date->timeZone : m_calendarZone;
            return (name ? calendarIn(*name) : m_current).startOfDay(*day);
        }
        if (date->dateTime)
            return Date::parseIso8601(*date->dateTime);
        return std::nullopt;
    }

private:
    // An unknown zone, or a name that is no plain zone name, means this computer's zone.
    const CalendarDates::Calendar& calendarIn(const QString& name)
    {
        for (const auto& [known, calendar] : m_zones)
            if (known == name)
                return calendar;
        const QTimeZone zone = isZoneName(name) ? QTimeZone(name.toLatin1()) : QTimeZone();
        // A name that falls back to this computer's zone is remembered too, so it is looked up
        // once.
        m_zones.emplace_back(name,
                             zone.isValid() ? CalendarDates::Calendar(zone, QLocale::c(), Qt::Monday) : m_current);
        // Points into the vector, so the reference holds only until another zone is added; read()
        // uses it at once.
        return m_zones.back().second;
    }

    std::optional<QString> m_calendarZone;
    CalendarDates::Calendar m_current;
    std::vector<std::pair<QString, CalendarDates::Calendar>> m_zones;
};

// The distinct minutes of the pop-up rules that apply to an event.
std::vector<qint64> popupMinutes(const GoogleCalendarListItem& calendar, const GoogleEventResource& event)
{
    static const std::vector<GoogleReminderRule> none;
    // An event without reminder settings follows the calendar. One that has settings but does not
    // ask for the defaults uses its own overrides, and having none means no reminder.
    const bool calendarDefaults = !event.reminders || event.reminders->useDefault.value_or(false);
    const std::vector<GoogleReminderRule>& rules =
        calendarDefaults ? (calendar.defaultReminders ? *calendar.defaultReminders : none)
                         : (event.reminders->overrides ? *event.reminders->overrides : none);
    std::vector<qint64> minutes;
    for (const GoogleReminderRule& rule : rules)
        if (rule.method == u"popup" && rule.minutes && *rule.minutes >= 0 && *rule.minutes <= longestLeadMinutes)
            minutes.push_back(*rule.minutes);
    // unique() removes only neighbouring duplicates, so the sort has to come first: 30, 10, 30
    // becomes 10, 30.
    std::sort(minutes.begin(), minutes.end());
    minutes.erase(std::unique(minutes.begin(), minutes.end()), minutes.end());
    return minutes;
}

bool declinedByUser(const GoogleEventResource& event)
{
    if (!event.attendees)
        return false;
    // Only the entry marked as the user's own counts; another guest who declines does not silence
    // the reminder.
    return std::any_of(event.attendees->begin(), event.attendees->end(), [](const auto& attendee) {
        return attendee.isSelf.value_or(false) && attendee.responseStatus == u"declined";
    });
}

} // namespace

// The digested text is an array of three strings, such as ["work","e1","1714550400.0"]. Quoting
// and escaping keep the parts apart, so two different pairs of identifiers cannot run together
// into the same text. An event moved to another start gets a new id.
QString CalendarPinnedReminder::identity(const QString& calendarID, const QString& eventID, Date start)
{
    QByteArray text;
    text.reserve(calendarID.size() + eventID.size() + 40);
    text.append('[');
    appendJsonString(text, calendarID);
    text.append(',');
    appendJsonString(text, eventID);
    // The start is a string in the array like the two identifiers, not a JSON number.
    text.append(",\"");
    appendDouble(text, start.secondsSince1970());
    text.append("\"]");
    return sha256Hex(text);
}

std::vector<CalendarPinnedReminder> CalendarPinnedReminder::schedule(const GoogleCalendarListItem& calendar,
                                                                     const std::vector<GoogleEventResource>& events)
{
    // Shared by all events of the calendar, so each zone is set up once.
    ReminderDates dates(calendar.timeZone);
    std::vector<CalendarPinnedReminder> reminders;
    for (const GoogleEventResource& event : events) {
        if (event.status == u"cancelled" || declinedByUser(event))
            continue;
        const auto start = dates.read(event.start);
        if (!start)
            continue;
        const auto end = dates.read(event.end);
        // An event without a readable end, or one that ends when it starts or earlier, gets no
        // reminder.
        if (!end || !(*end > *start))
            continue;
        const std::vector<qint64> minutes = popupMinutes(calendar, event);
        if (minutes.empty())
            continue;
        CalendarPinnedReminder reminder;
        reminder.id = identity(calendar.id, event.id, *start);
        reminder.title = CalendarEventText::title(event);
        reminder.startsAt = *start;
        reminder.endsAt = *end;
        reminder.allDay = event.isAllDay();
        // The copies differ only in firesAt and share one id, so the id names the occurrence and
        // not a single alert. Lead times of 10 and 30 minutes before 09:00 give 08:50, then 08:30.
        for (const qint64 m : minutes) {
            reminder.firesAt = *start - double(m) * 60.0;
            reminders.push_back(reminder);
        }
    }
    return reminders;
}

QString CalendarPinnedReminder::timeLabel(Date now) const
{
    // Answered before any conversion: the start is midnight in the event's zone, which can be an
    // evening of the day before on this computer.
    if (allDay)
        return QStringLiteral("All day");
    const CalendarDates::Calendar calendar = CalendarDates::calendar();
    const QDateTime local = calendar.local(startsAt);
    const QLocale& locale = calendar.locale();
    // A start is told to the minute.
    if (calendar.isSameDay(startsAt, now))
        return locale.toString(local.time(), CalendarEventText::shortTimeFormat(locale));
    return locale.toString(local, CalendarEventText::withoutSeconds(locale.dateTimeFormat(QLocale::ShortFormat)));
}

// Dates are stored as seconds since the reference date, not since 1970 as in identity().
// readCalendarPinnedReminder() relies on the same epoch and the same keys, so both have to change
// together.
Json toJson(const CalendarPinnedReminder& reminder)
{
    Json out = Json::object();
    out["id"] = json::fromString(reminder.id);
    out["title"] = json::fromString(reminder.title);
    out["startsAt"] = json::fromDouble(reminder.startsAt.secondsSinceReferenceDate());
    out["endsAt"] = json::fromDouble(reminder.endsAt.secondsSinceReferenceDate());
    out["firesAt"] = json::fromDouble(reminder.firesAt.secondsSinceReferenceDate());
    out["allDay"] = reminder.allDay;
    return out;
}

// Takes the stored id as it is instead of deriving it again, since the calendar and event
// identifiers it was made from are not stored.
CalendarPinnedReminder readCalendarPinnedReminder(const Json& value)
{
    CalendarPinnedReminder reminder;
    reminder.id = json::readString(value, "id");
    reminder.title = json::readString(value, "title");
    reminder.startsAt = Date::fromSecondsSinceReferenceDate(json::readDouble(value, "startsAt"));
    reminder.endsAt = Date::fromSecondsSinceReferenceDate(json::readDouble(value, "endsAt"));
    reminder.firesAt = Date::fromSecondsSinceReferenceDate(json::readDouble(value, "firesAt"));
    reminder.allDay = json::readBool(value, "allDay");
    return reminder;
}

} // namespace velmo
