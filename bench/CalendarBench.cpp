// The calendar at the sizes Google sends: reading a full events page (250 events, the most
// one request asks for), working out the notch reminders of 20,000 events, the reminder
// controller's choice each second among 20,000 scheduled reminders, and the longest event
// load the client accepts (41 full pages) through the real transport, with its peak memory.
#include "calendar/CalendarPinnedReminder.h"
#include "calendar/CalendarReminderController.h"
#include "calendar/GoogleCalendarClient.h"
#include "calendar/GoogleCalendarListItem.h"
#include "calendar/GoogleCalendarPage.h"
#include "calendar/GoogleClientTransport.h"
#include "calendar/GoogleEventResource.h"
#include "oauth/GoogleCalendarKeychain.h"

#include "FakeCalendarService.h"
#include "FakeGoogleServer.h"
#include "FakeScheduler.h"
#include "FakeSecretStore.h"
#include "FakeUrlOpener.h"
#include "ProcessStatus.h"

#include <QCoroTask>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <malloc.h>

using namespace velmo;
using namespace velmo::test;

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
    return {{"kind", "calendar#events"},
            {"summary", "me@example.com"},
            {"timeZone", "Europe/Berlin"},
            {"nextPageToken", "CiAKGjBp"},
            {"items", items}};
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

// One second's evaluation with 20,000 reminders scheduled over the loaded window (20
// calendars of 1,000 events, one a day back to 29 days ahead), a few of them due.
void BM_EvaluateReminders(benchmark::State& state)
{
    const int calendars = 20;
    const int perCalendar = int(state.range(0)) / calendars;
    FakeClock clock(Date(1'714'550'400.0));
    FakeScheduler scheduler(clock);
    FakeCalendarService service;
    for (int c = 0; c < calendars; ++c) {
        GoogleCalendarListItem calendar;
        calendar.id = QStringLiteral("calendar%1@group.calendar.google.com").arg(c);
        calendar.accessRole = QStringLiteral("owner");
        service.calendarList.push_back(calendar);
        std::vector<GoogleEventResource>& events = service.eventsByCalendar[calendar.id];
        for (int i = 0; i < perCalendar; ++i) {
            const Date start = clock.now() - 86'400 + double(i) * (30 * 86'400.0 / perCalendar) + c * 60;
            GoogleEventResource event;
            event.id = QStringLiteral("event%1").arg(i);
            event.summary = QStringLiteral("Planning session %1").arg(i);
            event.start = GoogleEventDate{std::nullopt, start.iso8601(), std::nullopt};
            event.end = GoogleEventDate{std::nullopt, (start + 3600).iso8601(), std::nullopt};
            event.reminders =
                GoogleEventReminders{false, std::vector<GoogleReminderRule>{{QStringLiteral("popup"), 30}}};
            events.push_back(std::move(event));
        }
    }
    QTemporaryDir temp;
    CalendarReminderController controller(&service, temp.filePath(QStringLiteral("dismissals.json")), clock, scheduler);
    controller.start();
    for (auto _ : state) {
        clock.advance(1);
        controller.evaluate();
        benchmark::DoNotOptimize(controller.current());
    }
    state.counters["shown"] = controller.current() ? 1 : 0;
    state.SetItemsProcessed(state.iterations() * state.range(0));
    controller.shutdown();
}
BENCHMARK(BM_EvaluateReminders)->Arg(20'000)->Unit(benchmark::kMicrosecond);

// Resets the process's peak resident size to its current size; false where the kernel
// does not allow it.
bool resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// The longest event list the client reads: 41 pages of 250 events from the fake server
// (answered from prepared pages, so the server's own work is one page's copy at a time),
// decoded and filtered into 10,250 events. The memory figures are the growth of the
// process's peak resident size over its size before the load, and the heap still held by
// the finished list.
void BM_LoadFortyOnePagesOfEvents(benchmark::State& state)
{
    const QString clientID = QStringLiteral("111111111111-bench.apps.googleusercontent.com");
    FakeGoogleServer google(clientID, QString());
    google.acceptRefreshToken(QStringLiteral("1//bench"));
    FakeSecretStore secrets;
    GoogleCalendarKeychain vault(secrets);
    vault.save({clientID, QString(), QStringLiteral("1//bench")});
    FakeUrlOpener browser;
    GoogleClientTransport transport;
    GoogleCalendarClient client(vault, &transport, std::nullopt, browser,
                                GoogleEndpoints{google.tokenURL(), google.tokenURL(), google.apiURL(), {}, {}});
    client.restore();

    const QString path = QStringLiteral("/calendar/v3/calendars/primary/events");
    std::vector<FakeHttpResponse> pages;
    qint64 bytes = 0;
    for (int p = 0; p < GoogleCalendarClient::maximumEventPages; ++p) {
        Json page = samplePage(0);
        Json items = Json::array();
        for (int i = 0; i < GoogleCalendarClient::pageSize; ++i) {
            Json event = sampleEvent(i);
            event["id"] = "page" + std::to_string(p) + "event" + std::to_string(i);
            event["status"] = "confirmed";
            items.push_back(std::move(event));
        }
        page["items"] = std::move(items);
        if (p + 1 < GoogleCalendarClient::maximumEventPages)
            page["nextPageToken"] = "token" + std::to_string(p);
        else
            page.erase("nextPageToken");
        pages.push_back(FakeHttpResponse::json(200, json::dump(page)));
        bytes += pages.back().body.size();
    }

    double peakGrowthKiB = 0;
    double heldKiB = 0;
    size_t loaded = 0;
    const bool measured = resetPeakMemory();
    for (auto _ : state) {
        state.PauseTiming();
        for (const FakeHttpResponse& page : pages)
            google.http.script(path, page);
        // What was freed goes back to the system first, so that the growth is the load's own.
        malloc_trim(0);
        const double before = statusKiB("VmRSS:");
        resetPeakMemory();
        const size_t heapBefore = mallinfo2().uordblks + mallinfo2().hblkhd;
        state.ResumeTiming();

        std::vector<GoogleEventResource> events;
        try {
            events =
                QCoro::waitFor(client.events(QStringLiteral("primary"), Date(1'714'550'400.0), Date(1'717'142'400.0)));
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            break;
        }

        state.PauseTiming();
        loaded = events.size();
        peakGrowthKiB = std::max(peakGrowthKiB, statusKiB("VmHWM:") - before);
        heldKiB = double(mallinfo2().uordblks + mallinfo2().hblkhd - heapBefore) / 1024;
        events = {};
        state.ResumeTiming();
    }
    state.counters["events"] = double(loaded);
    state.counters["pageBytes"] = double(bytes) / GoogleCalendarClient::maximumEventPages;
    if (measured)
        state.counters["peakRssGrowthMiB"] = peakGrowthKiB / 1024;
    state.counters["listHeldMiB"] = heldKiB / 1024;
}
BENCHMARK(BM_LoadFortyOnePagesOfEvents)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
