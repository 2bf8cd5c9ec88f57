#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

namespace velmo::test {

// Counts the marker signal a test sends after whatever it waits for.
class BusMarker : public QObject {
    Q_OBJECT
public:
    int count = 0;

public Q_SLOTS:
    void arrived() { ++count; }
};

// Tests that play desktop services on the private session bus the test command starts: one
// connection for the services (`m_fake`), one for a client pretending to be them
// (`m_impostor`); nothing sleeps, the bus's own ordering says when a signal has been handled.
class SessionBusFixture : public ::testing::Test {
protected:
    static constexpr int patience = 5000;

    static QDBusConnection bus() { return QDBusConnection::sessionBus(); }

    // Returns once the bus daemon has handled everything `connection` sent before.
    static void roundTrip(const QDBusConnection& connection)
    {
        const QDBusMessage reply = connection.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    }

    void SetUp() override
    {
        if (!bus().isConnected())
            GTEST_SKIP() << "no session bus";
        m_fake = QDBusConnection::connectToBus(QDBusConnection::SessionBus, fakeName());
        m_impostor = QDBusConnection::connectToBus(QDBusConnection::SessionBus, impostorName());
        ASSERT_TRUE(m_fake.isConnected());
        ASSERT_TRUE(m_impostor.isConnected());
    }

    void TearDown() override
    {
        m_fake = QDBusConnection(QString());
        m_impostor = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(fakeName());
        QDBusConnection::disconnectFromBus(impostorName());
    }

    // Sends `message` (if any) from `from`, then a marker from the services' connection; the
    // bus keeps their order, so once the marker arrived, whatever came before it is handled.
    void sendAndSettle(const QDBusConnection& from, const std::optional<QDBusMessage>& message)
    {
        const QString path = QStringLiteral("/org/velmo/Test");
        const QString interfaceName = QStringLiteral("org.velmo.Test");
        const QString name = QStringLiteral("Marker");
        BusMarker marker;
        ASSERT_TRUE(bus().connect(QString(), path, interfaceName, name, &marker, SLOT(arrived())));
        roundTrip(bus());
        if (message) {
            ASSERT_TRUE(from.send(*message));
            roundTrip(from);
        }
        ASSERT_TRUE(m_fake.send(QDBusMessage::createSignal(path, interfaceName, name)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return marker.count == 1; }, patience));
        bus().disconnect(QString(), path, interfaceName, name, &marker, SLOT(arrived()));
    }

    QDBusConnection m_fake{QString()};
    QDBusConnection m_impostor{QString()};

private:
    static QString fakeName() { return QStringLiteral("velmo-fake-desktop"); }
    static QString impostorName() { return QStringLiteral("velmo-impostor"); }
};

} // namespace velmo::test
