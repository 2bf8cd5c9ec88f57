/*
 * Checks how LinuxSystemEvents turns D-Bus signals into willSleep, didWake and sessionResigned,
 * and how it behaves when its session or a bus is missing. The fixture claims the service names on
 * one connection and exports a fake manager there that answers the session lookup. A test builds a
 * listener, lets its subscriptions reach the bus, sends a signal and counts the resulting events
 * with spies. That order matters, because the bus does not keep a signal for listeners that
 * subscribe later.
 */
#include "SessionBusFixture.h"

#include "platform/linux/LinuxSystemEvents.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;

// These tests play logind and the screen saver services on the private session bus that the
// test command starts; the session bus then stands in for the system bus too.

namespace {

const QString loginService = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString ourSessionPath = QStringLiteral("/org/freedesktop/login1/session/c2");
// The fake manager never hands out this path, so signals from it must leave the listener unmoved.
const QString otherSessionPath = QStringLiteral("/org/freedesktop/login1/session/c9");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString freedesktopSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString gnomeSaver = QStringLiteral("org.gnome.ScreenSaver");

// The part of logind's manager that finds a session.
class FakeLoginManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // Every id asked for, in order. Tests compare the whole list, so a repeated lookup would show
    // up as well.
    QStringList askedIds;

public Q_SLOTS:
    QDBusObjectPath GetSession(const QString& id)
    {
        askedIds.append(id);
        if (id != QLatin1String("c2") && id != QLatin1String("auto")) {
            // The error reply takes the place of the normal one: Qt then does not send the empty
            // path returned below.
            sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSuchSession"),
                           QStringLiteral("No session '%1' known").arg(id));
            return {};
        }
        return QDBusObjectPath(ourSessionPath);
    }
};

struct Signal {
    QString path;
    QString interfaceName;
    QString name;
    QVariantList arguments;
};

// The service name doubles as the interface, and the object path is derived from it:
// "org.gnome.ScreenSaver" gives "/org/gnome/ScreenSaver". The copy is needed because replace()
// changes the string in place.
Signal screenSaverActive(const QString& service, bool active)
{
    return {QLatin1Char('/') + QString(service).replace(QLatin1Char('.'), QLatin1Char('/')),
            service,
            QStringLiteral("ActiveChanged"),
            {active}};
}

// PropertiesChanged carries the interface whose properties changed, the new values, and the names
// of properties invalidated without a value, here none.
Signal sessionProperties(const QString& interfaceName, const QVariantMap& changed, const QString& path = ourSessionPath)
{
    return {path, propertiesInterface, QStringLiteral("PropertiesChanged"), {interfaceName, changed, QStringList()}};
}

// The signal has no destination, so the bus passes it to every connection with a matching rule.
QDBusMessage message(const Signal& signal)
{
    QDBusMessage message = QDBusMessage::createSignal(signal.path, signal.interfaceName, signal.name);
    message.setArguments(signal.arguments);
    return message;
}

// Returns once the message is queued, so callers have to wait for its effect themselves.
void send(const QDBusConnection& bus, const Signal& signal)
{
    ASSERT_TRUE(bus.send(message(signal)));
}

class LinuxSystemEventsTest : public SessionBusFixture {
protected:
    void SetUp() override
    {
        // Saved before anything can skip or fail, since TearDown restores it in every case. The
        // flag is kept apart from the value because writing back an empty value would turn an
        // unset variable into an empty one.
        m_hadSessionId = qEnvironmentVariableIsSet("XDG_SESSION_ID");
        m_savedSessionId = qgetenv("XDG_SESSION_ID");
        qputenv("XDG_SESSION_ID", "c2");

        SessionBusFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const QString& service : {loginService, freedesktopSaver, gnomeSaver}) {
            // A name that already has an owner cannot be claimed, and signals sent from here would
            // then not count as coming from that service.
            if (!m_fake.registerService(service))
                GTEST_SKIP() << "another program owns " << service.toStdString();
        }
        ASSERT_TRUE(m_fake.registerObject(managerPath, &m_manager, QDBusConnection::ExportAllSlots));
    }

    void TearDown() override
    {
        if (m_hadSessionId)
            qputenv("XDG_SESSION_ID", m_savedSessionId);
        else
            qunsetenv("XDG_SESSION_ID");
        SessionBusFixture::TearDown();
    }

    // Waits until logind named our session and the listener's matches are in place.
    void waitForSession(const LinuxSystemEvents& events)
    {
        // Waiting runs the event loop, which the fake manager needs too, as it answers from this
        // same process.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !events.sessionPath().isEmpty(); }, patience));
        // The bus handles the messages of one connection in order, so an answered round trip means
        // the match rules sent before it are in force.
        roundTrip(bus());
    }

    void sendAndSettle(const QDBusConnection& from, const Signal& signal)
    {
        // This overload hides the base class function of the same name, hence the qualified call.
        SessionBusFixture::sendAndSettle(from, message(signal));
    }

    FakeLoginManager m_manager;
    bool m_hadSessionId = false;
    QByteArray m_savedSessionId;
};

} // namespace

TEST_F(LinuxSystemEventsTest, FindsItsSessionByIdOrAsLogindsAutomaticChoice)
{
    struct Case {
        std::optional<QByteArray> sessionId;
        QString asked;
    };
    // An unset and an empty variable must both lead to "auto"; passing the empty string on would
    // get an error from the fake.
    const Case cases[] = {{QByteArray("c2"), QStringLiteral("c2")},
                          {std::nullopt, QStringLiteral("auto")},
                          {QByteArray(""), QStringLiteral("auto")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked.toStdString());
        if (c.sessionId)
            qputenv("XDG_SESSION_ID", *c.sessionId);
        else
            qunsetenv("XDG_SESSION_ID");
        // The manager is shared by all cases, so ids of the previous one would spoil the
        // comparison below.
        m_manager.askedIds.clear();
        LinuxSystemEvents events(bus(), bus());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !events.sessionPath().isEmpty(); }, patience));
        EXPECT_EQ(events.sessionPath(), ourSessionPath);
        EXPECT_EQ(m_manager.askedIds, QStringList{c.asked});
    }
}

TEST_F(LinuxSystemEventsTest, SignalsOfTheDesktopBecomeEvents)
{
    // The last two members have defaults, so a row names them only when it differs; "waking up"
    // spells out false merely to reach its wakes value of 1.
    struct Case {
        const char* name;
        Signal signal;
        int sleeps;
        int resigned;
        bool fromImpostor = false;
        int wakes = 0;
    };
    // Near misses sit beside the real signals: "Active" sent as the integer 0 instead of a
    // boolean, or under another interface, must not count as switching away.
    const Case cases[] = {
        {"going to sleep", {managerPath, managerInterface, "PrepareForSleep", {true}}, 1, 0},
        {"waking up", {managerPath, managerInterface, "PrepareForSleep", {false}}, 0, 0, false, 1},
        {"session locked", {ourSessionPath, sessionInterface, "Lock", {}}, 0, 1},
        {"session unlocked", {ourSessionPath, sessionInterface, "Unlock", {}}, 0, 0},
        {"another session locked", {otherSessionPath, sessionInterface, "Lock", {}}, 0, 0},
        {"user switched away", sessionProperties(sessionInterface, {{"Active", false}}), 0, 1},
        {"user switched back", sessionProperties(sessionInterface, {{"Active", true}}), 0, 0},
        {"idle hint only", sessionProperties(sessionInterface, {{"IdleHint", true}}), 0, 0},
        {"Active of another type", sessionProperties(sessionInterface, {{"Active", 0}}), 0, 0},
        {"Active of another interface",
         sessionProperties(QStringLiteral("org.freedesktop.login1.User"), {{"Active", false}}), 0, 0},
        {"another session inactive", sessionProperties(sessionInterface, {{"Active", false}}, otherSessionPath), 0, 0},
        {"screen saver on", screenSaverActive(freedesktopSaver, true), 0, 1},
        {"screen saver off", screenSaverActive(freedesktopSaver, false), 0, 0},
        {"GNOME screen shield on", screenSaverActive(gnomeSaver, true), 0, 1},
        {"GNOME screen shield off", screenSaverActive(gnomeSaver, false), 0, 0},
        // Signals claiming to come from a service that the sender does not own.
        {"impostor screen saver", screenSaverActive(freedesktopSaver, true), 0, 0, true},
        {"impostor sleep", {managerPath, managerInterface, "PrepareForSleep", {true}}, 0, 0, true},
        {"impostor lock", {ourSessionPath, sessionInterface, "Lock", {}}, 0, 0, true},
        {"impostor wake", {managerPath, managerInterface, "PrepareForSleep", {false}}, 0, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new listener for each row keeps state from an earlier signal, such as a lock, from
        // affecting the next count.
        LinuxSystemEvents events(bus(), bus());
        waitForSession(events);
        // The spies start only after the session is found, so they count just the signal under
        // test.
        QSignalSpy sleeps(&events, &SystemEvents::willSleep);
        QSignalSpy resigned(&events, &SystemEvents::sessionResigned);
        QSignalSpy wakes(&events, &SystemEvents::didWake);
        // Rows that expect zero prove something only if the signal had its chance to arrive, so a
        // plain send would not do.
        sendAndSettle(c.fromImpostor ? m_impostor : m_fake, c.signal);
        EXPECT_EQ(sleeps.count(), c.sleeps);
        EXPECT_EQ(resigned.count(), c.resigned);
        EXPECT_EQ(wakes.count(), c.wakes);
    }
}

TEST_F(LinuxSystemEventsTest, AnUnknownSessionStillHearsSleep)
{
    // Replaces the "c2" set by SetUp with an id that the fake manager answers with an error.
    qputenv("XDG_SESSION_ID", "c404");
    LinuxSystemEvents events(bus(), bus());
    QSignalSpy sleeps(&events, &SystemEvents::willSleep);
    // The session path never gets filled here, so waitForSession would time out; the recorded
    // lookup is the sign of progress instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_manager.askedIds.isEmpty(); }, patience));
    roundTrip(bus());

    send(m_fake, {managerPath, managerInterface, "PrepareForSleep", {true}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return sleeps.count() == 1; }, patience));
    // Handles what is still pending, so a path that arrived late would be caught by the next
    // check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.sessionPath().isEmpty());
}

TEST_F(LinuxSystemEventsTest, WithoutSystemBusTheScreenSaverIsStillHeard)
{
    // The default buses first: the test command provides no system bus, so there this is the
    // missing-bus case; on a desktop it checks that the session bus is the default.
    LinuxSystemEvents defaults;
    // Qt keeps connections under a name, which is needed again below to drop this one.
    const QString missingBusName = QStringLiteral("velmo-missing-system-bus");
    QDBusConnection missing =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/velmo/bus"), missingBusName);
    ASSERT_FALSE(missing.isConnected());
    LinuxSystemEvents injected(missing, bus());
    // The subscriptions of both listeners must reach the session bus before the first signal is
    // sent.
    roundTrip(bus());

    for (LinuxSystemEvents* events : {&defaults, &injected}) {
        // Each pass sends its own signal and its spy watches one listener, so one that works
        // cannot cover for one that stays silent.
        QSignalSpy resigned(events, &SystemEvents::sessionResigned);
        send(m_fake, screenSaverActive(freedesktopSaver, true));
        EXPECT_TRUE(QTest::qWaitFor([&] { return resigned.count() == 1; }, patience));
    }
    QCoreApplication::processEvents();
    // Nobody could answer the session lookup over the missing bus, yet the screen saver signal
    // came through.
    EXPECT_TRUE(injected.sessionPath().isEmpty());
    QDBusConnection::disconnectFromBus(missingBusName);
}

TEST(LinuxSystemEventsWithoutBuses, NothingHappensAndNothingFails)
{
    const QString missingBusName = QStringLiteral("velmo-missing-bus");
    QDBusConnection missing =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/velmo/bus"), missingBusName);
    // The test means something only if the connection really failed.
    ASSERT_FALSE(missing.isConnected());
    {
        // The inner block destroys the listener before its connection is dropped by name.
        LinuxSystemEvents events(missing, missing);
        QSignalSpy sleeps(&events, &SystemEvents::willSleep);
        QSignalSpy resigned(&events, &SystemEvents::sessionResigned);
        QCoreApplication::processEvents();
        EXPECT_EQ(sleeps.count(), 0);
        EXPECT_EQ(resigned.count(), 0);
        EXPECT_TRUE(events.sessionPath().isEmpty());
    }
    QDBusConnection::disconnectFromBus(missingBusName);
}

#include "LinuxSystemEventsTest.moc"
