/*
 * Checks that screen notifications from Qt are gathered and reported as one screensChanged signal
 * from the event loop. Each trigger emits one Qt signal by hand; the tests look at the spy before
 * and after letting the loop run.
 */
#include "platform/ScreenEvents.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>

using namespace velmo;

namespace {

// The notifications Qt sends when screens change, sent here by hand because the offscreen
// platform's single screen never changes.
struct Trigger {
    const char* name;
    std::function<void(QScreen*)> send;
};

// The signals carry the screen's present values and no screen really comes or goes, so the
// notification alone must cause the report.
const Trigger triggers[] = {
    {"geometry", [](QScreen* s) { Q_EMIT s->geometryChanged(s->geometry()); }},
    {"available geometry", [](QScreen* s) { Q_EMIT s->availableGeometryChanged(s->availableGeometry()); }},
    {"screen added", [](QScreen* s) { Q_EMIT qGuiApp->screenAdded(s); }},
    {"screen removed", [](QScreen* s) { Q_EMIT qGuiApp->screenRemoved(s); }},
    {"primary screen", [](QScreen* s) { Q_EMIT qGuiApp->primaryScreenChanged(s); }},
};

} // namespace

TEST(ScreenEvents, EachKindOfChangeIsReportedFromTheEventLoop)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    for (const Trigger& trigger : triggers) {
        SCOPED_TRACE(trigger.name);
        ScreenEvents events;
        QSignalSpy spy(&events, &ScreenEvents::screensChanged);
        trigger.send(screen);
        // The emission above is a direct call, so a count of zero proves that the report was
        // postponed.
        EXPECT_EQ(spy.count(), 0) << "reported before Qt finished updating its screens";
        QCoreApplication::processEvents();
        EXPECT_EQ(spy.count(), 1);
    }
}

TEST(ScreenEvents, ABurstOfNotificationsIsOneChange)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    ScreenEvents events;
    QSignalSpy spy(&events, &ScreenEvents::screensChanged);

    // All five notifications go out before the loop runs once, so they must share a single report.
    for (const Trigger& trigger : triggers)
        trigger.send(screen);
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);

    // The next change is reported again.
    triggers[0].send(screen);
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 2);
}
