// The calendar's records at the sizes Google sends: reading a full events page (250 events,
// the most one request asks for) and working out the notch reminders of 20,000 events.
#include "calendar/CalendarPinnedReminder.h"
#include "calendar/GoogleCalendarListItem.h"
#include "calendar/GoogleCalendarPage.h"
#include "calendar/GoogleEventResource.h"

#include <QString>
#include <benchmark/benchmark.h>

using namespace velmo;

namespace {

// An event as Google lists it: every fourth one all-day, some with guests, most with the
// calendar's reminders and the rest with their own.
Json sampleEvent(int i)
{
    const qint64 start = 1714550400 + qint64(i) * 1800;
    const auto iso = [](qint64 seconds) {
        return Date(double(seconds)).iso8601().replace(QStringLiteral(".000Z"), QStringLiteral("Z")).toStdString();
    };
    Json event = {
        {"kind", "calendar#event"},
        {"etag", "\"31811617847" + std::to_string(i) + "\""},
        {"id", "event" + std::to_string(i) + "_20240501T090000Z"},
        {"status", i % 50 == 0 ? "cancelled" : "confirmed"},
        {"htmlLink", "https://www.google.com/calendar/event?eid=ZXZlbnQ" + std::to_string(i)},
        {"created", "2024-04-01T10:00:00.000Z"},
        {"updated", "2024-04-02T10:00:00.000Z"},
        {"summary", "Planning session " + std::to_string(i)},
        {"description", "Agenda: review the roadmap, pick owners, agree on dates."},
        {"location", "Room " + std::to_string(i % 12)},
        {"creator", {{"email", "me@example.com"}, {"self", true}}},
        {"organizer", {{"email", "me@example.com"}, {"self", true}}},
        {"iCalUID", "event" + std::to_string(i) + "@google.com"},
        {"sequence", 0},
        {"eventType", "default"},
    };
    if (i % 4 == 0) {
        event["start"] = {{"date", "2024-05-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1)}};
        event["end"] = {{"date", "2024-06-01"}};
    } else {
        event["start"] = {{"dateTime", iso(start)}, {"timeZone", "Europe/Berlin"}};
        event["end"] = {{"dateTime", iso(start + 3600)}, {"timeZone", "Europe/Berlin"}};
    }
    if (i % 3 == 0) {
        event["attendees"] = Json::array({
            {{"email", "me@example.com"}, {"self", true}, {"responseStatus", i % 30 == 0 ? "declined" : "accepted"}},
            {{"email", "you@example.com"}, {"responseStatus", "needsAction"}},
            {{"email", "room@resource.calendar.google.com"}, {"resource", true}, {"responseStatus", "accepted"}},
        });
    }
    if (i % 5 == 0)
        event["reminders"] = {{"useDefault", false},
                              {"overrides", Json::array({{{"method", "popup"}, {"minutes", 10}},
                                                         {{"method", "email"}, {"minutes", 1440}},
                                                         {{"method", "popup"}, {"minutes", 30}}})}};
    else
        event["reminders"] = {{"useDefault", true}};
    return event;
}

Json samplePage(int count)
{
    Json items = Json::array();
    for (int i = 0; i < count; ++i)
        items.push_back(sampleEvent(i));
    return {{"kind", "calendar#events"}, {"summary", "me@example.com"}, {"timeZone", "Europe/Berlin"},
            {"nextPageToken", "CiAKGjBp"}, {"items", items}};
}

void BM_ReadEventsPage(benchmark::State& state)
{
    const Json body = samplePage(250);
    for (auto _ : state) {
        auto page = readGoogleCalendarPage<GoogleEventResource>(body, readGoogleEventResource);
        benchmark::DoNotOptimize(page);
    }
    state.SetItemsProcessed(state.iterations() * 250);
}
BENCHMARK(BM_ReadEventsPage)->Unit(benchmark::kMicrosecond);

// The same page from its bytes, as the client receives it.
void BM_ParseAndReadEventsPage(benchmark::State& state)
{
    const QByteArray bytes = json::dump(samplePage(250));
    state.counters["bytes"] = double(bytes.size());
    for (auto _ : state) {
        auto page = readGoogleCalendarPage<GoogleEventResource>(json::parse(bytes), readGoogleEventResource);
        benchmark::DoNotOptimize(page);
    }
    state.SetItemsProcessed(state.iterations() * 250);
}
BENCHMARK(BM_ParseAndReadEventsPage)->Unit(benchmark::kMicrosecond);

void BM_ScheduleReminders(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::vector<GoogleEventResource> events;
    events.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        events.push_back(readGoogleEventResource(sampleEvent(i)));
    GoogleCalendarListItem calendar;
    calendar.id = QStringLiteral("me@example.com");
    calendar.timeZone = QStringLiteral("Europe/Berlin");
    calendar.defaultReminders = std::vector<GoogleReminderRule>{{QStringLiteral("popup"), 10}};
    size_t reminders = 0;
    for (auto _ : state) {
        const auto schedule = CalendarPinnedReminder::schedule(calendar, events);
        reminders = schedule.size();
        benchmark::DoNotOptimize(schedule.data());
    }
    state.counters["reminders"] = double(reminders);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ScheduleReminders)->Arg(20'000)->Unit(benchmark::kMillisecond);

} // namespace
