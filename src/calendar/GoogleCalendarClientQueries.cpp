// The Calendar API reads of GoogleCalendarClient: the calendar list and a calendar's events.

#include "GoogleCalendarClient.h"

#include "CalendarDates.h"
#include "GoogleCalendarPage.h"
#include "GoogleClientTransport.h"
#include "GoogleJson.h"
#include "VelmoCalendarError.h"

#include <QCollator>
#include <QTimeZone>

#include <algorithm>
#include <set>

namespace velmo {

namespace {

using Code = VelmoCalendarError::Code;

// Keeps the first entry of every identifier, in order.
template <class T>
void keepFirstOfEachID(std::vector<T>& items)
{
    // insert() reports false for an identifier already seen, and that item goes: A, B, A becomes
    // A, B.
    std::set<QString> seen;
    std::erase_if(items, [&](const T& item) { return !seen.insert(item.id).second; });
}

} // namespace

// Follows nextPageToken until a page has none, and returns all items in the order received. A
// failure on any page throws, so a caller never takes a partial list for a whole one.
template <class T, class Read>
QCoro::Task<std::vector<T>> GoogleCalendarClient::allPages(QStringList path, Query query, int maximumPages, Read read,
                                                           std::stop_token stop)
{
    std::vector<T> all;
    // Its size also counts the pages that named a successor. With maximumPages 3, a third page
    // without a token completes the list, while a third page naming yet another makes the size 3
    // and ends in incomplete.
    std::set<QString> seenTokens;
    std::optional<QString> pageToken;
    for (;;) {
        // Each request starts from a copy of the original query, so it carries at most the one
        // latest page token.
        Query pageQuery = query;
        if (pageToken)
            pageQuery.append({QStringLiteral("pageToken"), *pageToken});
        const GoogleHttpResponse response =
            co_await api(path, pageQuery, QByteArrayLiteral("GET"), std::nullopt, std::nullopt, true, stop);
        GoogleClientTransport::check(response.status);
        GoogleCalendarPage<T> page;
        try {
            page = readGoogleCalendarPage<T>(google_json::parse(response.body), read);
        } catch (const JsonError&) {
            throw VelmoCalendarError(Code::invalidResponse);
        }
        std::move(page.items.begin(), page.items.end(), std::back_inserter(all));
        if (!page.nextPageToken)
            co_return all;
        // A server that names a page twice would be followed forever.
        if (!seenTokens.insert(*page.nextPageToken).second || int(seenTokens.size()) >= maximumPages)
            throw VelmoCalendarError(Code::incomplete);
        pageToken = page.nextPageToken;
    }
}

QCoro::Task<std::vector<GoogleCalendarListItem>> GoogleCalendarClient::calendars(std::stop_token stop)
{
    const QStringList path = {QStringLiteral("users"), QStringLiteral("me"), QStringLiteral("calendarList")};
    const Query query = {{QStringLiteral("maxResults"), QString::number(pageSize)}};
    std::vector<GoogleCalendarListItem> calendars =
        co_await allPages<GoogleCalendarListItem>(path, query, maximumCalendarPages, readGoogleCalendarListItem, stop);
    // Filtering comes before removing duplicates; otherwise an unreadable first entry could
    // displace a readable one with the same identifier.
    std::erase_if(calendars, [](const GoogleCalendarListItem& calendar) { return !calendar.readable(); });
    keepFirstOfEachID(calendars);

    // The order a file manager shows names in: the user's locale, case-insensitive, digits
    // by value ("work 9" before "Work 10").
    QCollator collator;
    // These settings make "Work" and "work" compare as equal names, which the stable sort below
    // then leaves in Google's order.
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::stable_sort(calendars.begin(), calendars.end(),
                     [&](const GoogleCalendarListItem& a, const GoogleCalendarListItem& b) {
                         // An absent flag counts as not primary.
                         const bool aPrimary = a.primary.value_or(false), bPrimary = b.primary.value_or(false);
                         // Only when exactly one of the two is primary does the flag decide,
                         // placing it first. In every other case the names do, which keeps the
                         // comparison consistent for the sort.
                         if (aPrimary != bPrimary)
                             return aPrimary;
                         return collator.compare(a.displayName(), b.displayName()) < 0;
                     });
    co_return calendars;
}

QCoro::Task<std::vector<GoogleEventResource>> GoogleCalendarClient::events(QString calendarID, Date from, Date to,
                                                                           std::stop_token stop)
{
    // singleEvents turns a recurring event into its separate occurrences, and Google accepts
    // ordering by startTime only together with it. No sort follows here, so the result relies on
    // that order.
    const Query query = {
        {QStringLiteral("timeMin"), CalendarDates::internetTime(from)},
        {QStringLiteral("timeMax"), CalendarDates::internetTime(to)},
        {QStringLiteral("singleEvents"), QStringLiteral("true")},
        {QStringLiteral("orderBy"), QStringLiteral("startTime")},
        {QStringLiteral("maxResults"), QString::number(pageSize)},
        {QStringLiteral("showDeleted"), QStringLiteral("false")},
        {QStringLiteral("timeZone"), QString::fromUtf8(QTimeZone::systemTimeZoneId())},
    };
    const QStringList path = {QStringLiteral("calendars"), calendarID, QStringLiteral("events")};
    std::vector<GoogleEventResource> events =
        co_await allPages<GoogleEventResource>(path, query, maximumEventPages, readGoogleEventResource, stop);
    // Whatever remains has a start and an end that both give an instant, so callers can place each
    // event in time. The cancelled ones are dropped here as well, whatever the server made of
    // showDeleted.
    std::erase_if(events, [](const GoogleEventResource& event) {
        return event.status == u"cancelled" || !event.start || !event.start->instant() || !event.end
               || !event.end->instant();
    });
    // An event can turn up on two pages if the calendar changes while they are being read.
    keepFirstOfEachID(events);
    co_return events;
}

} // namespace velmo
