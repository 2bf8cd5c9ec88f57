/*
 * Checks how portal settings become a colour scheme and an animations flag, first from the answers
 * to two initial reads and later from change signals. FakePortal answers those reads from a table,
 * and settingChanged() builds the signals; both encode values through onTheWire(). A test fills
 * the table, constructs the desktop object, waits until its reads are answered, and then compares
 * state and the number of change signals. Replies travel through the event loop, so nothing
 * arrives until a test waits.
 */
#include "SessionBusFixture.h"

#include "platform/linux/PortalDesktopAppearance.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

using namespace velmo;
using namespace velmo::test;

// These tests play the desktop portal on the private session bus that the test command starts,
// under a name of their own so that a real portal on the bus is never touched.

namespace {

// SetUp() registers this name for the fake, and the desktop objects are told to use it as their
// portal.
const QString portalService = QStringLiteral("org.velmo.test.Portal");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString gnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

// A setting's value as the portal puts it on the wire: most versions wrap it in a second
// variant, some do not.
struct Value {
    // The type counts as much as the value: 1u travels as an unsigned number and 1 as a signed
    // one, and the tests expect different results for them.
    QVariant plain;
    bool wrappedTwice = true;
};

// Builds the argument from the inside out. {1u} becomes a variant holding a variant holding 1,
// while {2u, false} becomes a single variant holding 2.
QVariant onTheWire(const Value& value)
{
    QVariant wire = QVariant::fromValue(QDBusVariant(value.plain));
    if (value.wrappedTwice)
        wire = QVariant::fromValue(QDBusVariant(wire));
    return wire;
}

// The portal's Settings interface, answering Read from a table. Replies can be held back and
// sent later, to play a portal that answers slowly.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Keyed by namespace and key. A pair that is missing here is answered with an error, which is
    // how a desktop without that setting is played.
    QMap<std::pair<QString, QString>, Value> settings;
    bool holdReplies = false;
    // Calls still waiting for an answer. The whole message is kept because a reply has to be
    // created from the call it belongs to.
    QList<QDBusMessage> heldCalls;
    // Counts calls as they come in, whether they are answered or held.
    int reads = 0;

    // Answers the held calls in the order they came. The answers are looked up now, so they
    // reflect the table at release and not at the time of the call.
    void releaseHeldReplies(const QDBusConnection& bus)
    {
        // The exchange empties the member first, so a second release sends nothing twice.
        for (const QDBusMessage& call : std::exchange(heldCalls, {}))
            ASSERT_TRUE(bus.send(answer(call)));
    }

public Q_SLOTS:
    // QtDBus exports the slot under its C++ name and signature, so both must match the portal's
    // method, capital letter included. The value is sent as a separate message, which allows it to
    // be postponed or replaced by an error.
    QDBusVariant Read(const QString& settingNamespace, const QString& key)
    {
        Q_UNUSED(settingNamespace);
        Q_UNUSED(key);
        ++reads;
        // Without this, QtDBus would send the empty return value below as the reply as soon as the
        // slot returns.
        setDelayedReply(true);
        if (holdReplies)
            heldCalls.append(message());
        else
            connection().send(answer(message()));
        return {};
    }

private:
    QDBusMessage answer(const QDBusMessage& call) const
    {
        const QVariantList arguments = call.arguments();
        // value() gives an empty QVariant for a missing argument, so a call with too few arguments
        // ends in the error reply instead of an out-of-range access.
        const auto found = settings.constFind({arguments.value(0).toString(), arguments.value(1).toString()});
        if (found == settings.constEnd()) {
            return call.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                         QStringLiteral("Requested setting not found"));
        }
        return call.createReply(onTheWire(*found));
    }
};

// The signal names no destination and is therefore broadcast. Its three arguments are the
// namespace, the key and the value, wrapped just like a reply's.
QDBusMessage settingChanged(const QString& settingNamespace, const QString& key, const Value& value)
{
    QDBusMessage signal = QDBusMessage::createSignal(portalPath, settingsInterface, QStringLiteral("SettingChanged"));
    signal << settingNamespace << key << onTheWire(value);
    return signal;
}

class PortalDesktopAppearanceTest : public SessionBusFixture {
protected:
    void SetUp() override
    {
        SessionBusFixture::SetUp();
        // A skip or a fatal failure in the base class returns from its own SetUp() only, so it has
        // to be checked here before the bus is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_fake.registerService(portalService));
        // Exporting the slots is what makes Read callable over the bus.
        ASSERT_TRUE(m_fake.registerObject(portalPath, &m_portal, QDBusConnection::ExportAllSlots));
    }

    void settle() { sendAndSettle(m_fake, std::nullopt); }

    // Waits until both settings were asked for and the answers have arrived.
    void waitForReads()
    {
        // The count reaches two when the calls arrive at the fake, which is before the desktop has
        // its answers; hence the settling afterwards. The comparison is exact, so reads must be
        // zero before the desktop is constructed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_portal.reads == 2; }, patience));
        settle();
    }

    FakePortal m_portal;
};

} // namespace

TEST_F(PortalDesktopAppearanceTest, ReadsTheDesktopsSettingsAtStart)
{
    struct Case {
        const char* name;
        // Empty means the setting is left out of the table, so its read fails.
        std::optional<Value> scheme;
        std::optional<Value> animations;
        ColorScheme expectedScheme;
        bool expectedAnimations;
    };
    // Only an unsigned 1 or 2 selects a scheme; 7, the string "1" and a signed 1 all end as no
    // preference. Likewise 0u does not switch animations off, since just a real boolean counts.
    const Case cases[] = {
        {"dark, reduced motion", Value{1u}, Value{false}, ColorScheme::dark, false},
        {"light, wrapped once", Value{2u, false}, std::nullopt, ColorScheme::light, true},
        {"no preference", Value{0u}, std::nullopt, ColorScheme::noPreference, true},
        {"out of range", Value{7u}, std::nullopt, ColorScheme::noPreference, true},
        {"a string", Value{QStringLiteral("1")}, std::nullopt, ColorScheme::noPreference, true},
        {"a signed number", Value{1}, std::nullopt, ColorScheme::noPreference, true},
        {"animations as a number", std::nullopt, Value{0u}, ColorScheme::noPreference, true},
        {"a desktop that knows neither", std::nullopt, std::nullopt, ColorScheme::noPreference, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share the fixture's portal, so settings and count from the previous case must
        // go first.
        m_portal.settings.clear();
        m_portal.reads = 0;
        if (c.scheme)
            m_portal.settings.insert({appearance, colorSchemeKey}, *c.scheme);
        if (c.animations)
            m_portal.settings.insert({gnomeInterface, animationsKey}, *c.animations);

        PortalDesktopAppearance desktop(bus(), portalService);
        // The spies are attached after construction yet miss nothing, because the event loop has
        // not run since.
        QSignalSpy schemeChanges(&desktop, &DesktopAppearance::colorSchemeChanged);
        QSignalSpy animationChanges(&desktop, &DesktopAppearance::animationsEnabledChanged);
        waitForReads();
        EXPECT_EQ(desktop.colorScheme(), c.expectedScheme);
        EXPECT_EQ(desktop.animationsEnabled(), c.expectedAnimations);
        // The answers come after construction; whoever looked already hears of them.
        EXPECT_EQ(schemeChanges.count(), c.expectedScheme == ColorScheme::noPreference ? 0 : 1);
        // Animations start out enabled, so only an answer of false is a change. The first case
        // expects one signal of each kind, "light, wrapped once" one for the scheme and none for
        // animations.
        EXPECT_EQ(animationChanges.count(), c.expectedAnimations ? 0 : 1);
    }
}

TEST_F(PortalDesktopAppearanceTest, FollowsChangesFromThePortalOnly)
{
    struct Step {
        const char* name;
        QDBusMessage signal;
        ColorScheme scheme;
        bool animations;
        int schemeChanges;
        int animationChanges;
        bool fromImpostor = false;
    };
    // One desktop lives through all steps; each starts from where the previous one left it.
    const Step steps[] = {
        {"turns dark", settingChanged(appearance, colorSchemeKey, {1u}), ColorScheme::dark, true, 1, 0},
        {"dark again", settingChanged(appearance, colorSchemeKey, {1u}), ColorScheme::dark, true, 0, 0},
        {"turns light, wrapped once", settingChanged(appearance, colorSchemeKey, {2u, false}), ColorScheme::light, true,
         1, 0},
        {"another namespace", settingChanged(gnomeInterface, colorSchemeKey, {1u}), ColorScheme::light, true, 0, 0},
        {"another key", settingChanged(appearance, QStringLiteral("accent-color"), {1u}), ColorScheme::light, true, 0,
         0},
        {"impostor turns dark", settingChanged(appearance, colorSchemeKey, {1u}), ColorScheme::light, true, 0, 0, true},
        {"reduce motion", settingChanged(gnomeInterface, animationsKey, {false}), ColorScheme::light, false, 0, 1},
        {"reduce motion again", settingChanged(gnomeInterface, animationsKey, {false}), ColorScheme::light, false, 0,
         0},
        {"animations as a number", settingChanged(gnomeInterface, animationsKey, {1u}), ColorScheme::light, false, 0,
         0},
        {"impostor enables animations", settingChanged(gnomeInterface, animationsKey, {true}), ColorScheme::light,
         false, 0, 0, true},
        {"scheme of another type", settingChanged(appearance, colorSchemeKey, {QStringLiteral("2")}),
         ColorScheme::noPreference, false, 1, 0},
        {"animations back on", settingChanged(gnomeInterface, animationsKey, {true}), ColorScheme::noPreference, true,
         0, 1},
    };
    // The table is empty here, so both reads fail and the steps start from no preference with
    // animations enabled.
    PortalDesktopAppearance desktop(bus(), portalService);
    waitForReads();
    // A value of the wrong type acts differently for the two keys: the string "2" resets the
    // scheme from light to no preference with one signal, while 1u for animations leaves them off
    // without any.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // New spies for each step, so the expected counts are per step and not running totals.
        QSignalSpy schemeChanges(&desktop, &DesktopAppearance::colorSchemeChanged);
        QSignalSpy animationChanges(&desktop, &DesktopAppearance::animationsEnabledChanged);
        sendAndSettle(step.fromImpostor ? m_impostor : m_fake, step.signal);
        EXPECT_EQ(desktop.colorScheme(), step.scheme);
        EXPECT_EQ(desktop.animationsEnabled(), step.animations);
        EXPECT_EQ(schemeChanges.count(), step.schemeChanges);
        EXPECT_EQ(animationChanges.count(), step.animationChanges);
    }
}

TEST_F(PortalDesktopAppearanceTest, AChangeBeforeTheFirstAnswerWinsForItsKeyOnly)
{
    struct Case {
        const char* name;
        std::optional<QDBusMessage> earlyChange;
        ColorScheme scheme;
        bool animations;
    };
    // The portal's late answers say dark and reduced motion.
    const Case cases[] = {
        {"answers alone", std::nullopt, ColorScheme::dark, false},
        {"scheme changed first", settingChanged(appearance, colorSchemeKey, {2u}), ColorScheme::light, false},
        {"animations changed first", settingChanged(gnomeInterface, animationsKey, {true}), ColorScheme::dark, true},
    };
    m_portal.settings.insert({appearance, colorSchemeKey}, {1u});
    m_portal.settings.insert({gnomeInterface, animationsKey}, {false});
    // Must be set before a desktop exists, so that its first reads are held.
    m_portal.holdReplies = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_portal.heldCalls.clear();
        PortalDesktopAppearance desktop(bus(), portalService);
        // Now both reads have reached the portal and neither is answered, which is the gap the
        // early change has to fall into.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_portal.heldCalls.size() == 2; }, patience));
        if (c.earlyChange) {
            // Sent on the connection that later sends the replies. The bus keeps one sender's
            // messages in order, so the desktop sees the change before the answers.
            ASSERT_TRUE(m_fake.send(*c.earlyChange));
        }
        m_portal.releaseHeldReplies(m_fake);
        settle();
        // With an early 2u the scheme stays light although the late answer says 1u, while the late
        // false still switches animations off.
        EXPECT_EQ(desktop.colorScheme(), c.scheme);
        EXPECT_EQ(desktop.animationsEnabled(), c.animations);
    }
}

TEST_F(PortalDesktopAppearanceTest, WithoutPortalTheDefaultsHoldAtOnce)
{
    const QString missingBusName = QStringLiteral("velmo-missing-portal-bus");
    QDBusConnection missing =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/velmo/bus"), missingBusName);
    ASSERT_FALSE(missing.isConnected());
    {
        // The inner scope destroys both desktops before the broken connection is removed below.
        PortalDesktopAppearance noPortal(bus(), QStringLiteral("org.velmo.test.NoPortal"));
        PortalDesktopAppearance noBus(missing, portalService);
        // The event loop has not run yet, so these values must come from construction alone.
        for (const PortalDesktopAppearance* desktop : {&noPortal, &noBus}) {
            EXPECT_EQ(desktop->colorScheme(), ColorScheme::noPreference);
            EXPECT_TRUE(desktop->animationsEnabled());
        }
        QSignalSpy schemeChanges(&noPortal, &DesktopAppearance::colorSchemeChanged);
        QSignalSpy animationChanges(&noPortal, &DesktopAppearance::animationsEnabledChanged);
        // The bus daemon's "no such service" answers come before this round trip's own.
        roundTrip(bus());
        QCoreApplication::processEvents();
        EXPECT_EQ(noPortal.colorScheme(), ColorScheme::noPreference);
        EXPECT_TRUE(noPortal.animationsEnabled());
        EXPECT_EQ(schemeChanges.count(), 0);
        EXPECT_EQ(animationChanges.count(), 0);
        // The fake is registered and reachable on the working bus, so zero shows that neither
        // desktop called it.
        EXPECT_EQ(m_portal.reads, 0);
    }
    QDBusConnection::disconnectFromBus(missingBusName);
}

#include "PortalDesktopAppearanceTest.moc"
