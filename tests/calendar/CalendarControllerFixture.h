/*
 * Builders turn short literals into the calendar items and events Google would send, and the
 * fixture runs a CalendarController on fakes it owns. SetUp seeds one calendar holding one event
 * but makes no controller, so a test calls make() or loaded() before it touches the pointer. The
 * test then changes the service, the clock or the saved workspace, acts on the controller, and
 * compares its state, the service's recorded reads and the hook log.
 */
#pragma once

#include "calendar/CalendarController.h"
#include "calendar/CalendarDates.h"

#include "CalendarTestSupport.h"
#include "FakeCalendarService.h"
#include "FakeFileChooser.h"
#include "FakeUrlOpener.h"
#include "PinnedTimeZone.h"
#include "QtPrinters.h"
#include "StoreFixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

namespace velmo::test {

inline GoogleCalendarListItem calendarItem(const char* id, const char* role = "owner",
                                           std::optional<QString> timeZone = std::nullopt)
{
    GoogleCalendarListItem item;
    item.id = QString::fromUtf8(id);
    item.summary = item.id;
    item.accessRole = QString::fromUtf8(role);
    item.timeZone = timeZone;
    return item;
}

// A timed event between two instants written with their offsets.
inline GoogleEventResource timedEvent(const char* id, const char* start, const char* end)
{
    GoogleEventResource e;
    e.id = QString::fromUtf8(id);
    e.summary = e.id;
    e.etag = QStringLiteral("\"1\"");
    // The second slot holds an instant and the first a plain date, so a timed event leaves the
    // first empty and an all-day event does the reverse.
    e.start = GoogleEventDate{std::nullopt, QString::fromUtf8(start), std::nullopt};
    e.end = GoogleEventDate{std::nullopt, QString::fromUtf8(end), std::nullopt};
    return e;
}

// An all-day event from its first day to the day after its last (Google's exclusive end).
inline GoogleEventResource allDayEvent(const char* id, const char* first, const char* after)
{
    GoogleEventResource e;
    e.id = QString::fromUtf8(id);
    e.summary = e.id;
    e.etag = QStringLiteral("\"1\"");
    e.start = GoogleEventDate{QString::fromUtf8(first), std::nullopt, std::nullopt};
    e.end = GoogleEventDate{QString::fromUtf8(after), std::nullopt, std::nullopt};
    return e;
}

inline QStringList idsOf(const std::vector<GoogleEventResource>& events)
{
    QStringList ids;
    for (const GoogleEventResource& e : events)
        ids.append(e.id);
    return ids;
}

// A calendar controller on a store in a temporary folder, the fake calendar service, a fake
// clock and the fake browser and file chooser, in Berlin's time zone on 15 May 2024.
class CalendarControllerFixture : public StoreFixture {
protected:
    void SetUp() override
    {
        clock.set(at("2024-05-15T10:00:00+02:00"));
        makeStore();
        service.calendarList = {calendarItem("primary", "owner", QStringLiteral("Europe/Berlin"))};
        service.eventsByCalendar[QStringLiteral("primary")] = {
            timedEvent("standup", "2024-05-15T09:00:00+02:00", "2024-05-15T09:15:00+02:00")};
    }

    void TearDown() override
    {
        // The controller was built on the store, so it has to go first.
        controller.reset();
        store.reset();
    }

    CalendarController& make(bool withService = true)
    {
        // Assigning to the pointer alone would build the new controller while the old one still
        // lived; the reset keeps two from sharing the store and service.
        controller.reset();
        CalendarController::Environment environment;
        environment.clock = &clock;
        environment.browser = &browser;
        environment.chooser = &chooser;
        environment.files = &files;
        controller = std::make_unique<CalendarController>(*store, withService ? &service : nullptr, environment);
        // The hooks log is not cleared here, so entries from an earlier controller stay in front
        // of the new ones until a test clears them.
        controller->onConnected = [this] { hooks.append(QStringLiteral("connected")); };
        controller->onConnectionChanged = [this](bool connected) {
            hooks.append(connected ? QStringLiteral("connection true") : QStringLiteral("connection false"));
        };
        controller->onEventsChanged = [this] { hooks.append(QStringLiteral("events")); };
        return *controller;
    }

    // Made and activated once, the first load answered.
    CalendarController& loaded()
    {
        // This needs a service that is not holding reads, otherwise the load would still be
        // running at the check below. Only the reads are cleared, so later counts start from zero.
        make().activate(false);
        EXPECT_FALSE(controller->isLoading());
        service.reads.clear();
        return *controller;
    }

    QString sentence(VelmoCalendarError::Code code) const { return VelmoCalendarError::message(code); }
    QString error() const { return controller->error().value_or(QString()); }
    int readCount() const { return int(service.reads.size()); }

    PinnedTimeZone zone{"Europe/Berlin"};
    FakeCalendarService service;
    FakeUrlOpener browser;
    FakeFileChooser chooser;
    // Declared after the fakes it is given pointers to, so it is destroyed before them even
    // without TearDown.
    std::unique_ptr<CalendarController> controller;
    QStringList hooks;
};

} // namespace velmo::test
