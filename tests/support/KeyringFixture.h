/*
 * Lets tests act on the desktop keyring as other programs would, along two paths: running
 * secret-tool as a process to store, look up and list items, and calling the Secret Service over
 * the session bus to lock and unlock the default collection. SetUp skips the test before either
 * path is used unless the private keyring is in place. The helpers are static and keep no state;
 * lock and unlock both confirm their result by reading the collection's Locked property again.
 * DBusSecret and its stream operators exist so that unlocking can pass the password as a D-Bus
 * structure.
 */
#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

namespace velmo::test {

// A secret as the Secret Service passes it: (session, parameters, value, content type).
struct DBusSecret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

// The order of the fields is the wire format, so it must stay the same here, in the reading
// operator and in the structure the service expects.
inline QDBusArgument& operator<<(QDBusArgument& argument, const DBusSecret& secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument& operator>>(const QDBusArgument& argument, DBusSecret& secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

} // namespace velmo::test

// Has to stand outside the namespace, and before the fixture, which puts a DBusSecret in a
// QVariant.
Q_DECLARE_METATYPE(velmo::test::DBusSecret)

namespace velmo::test {

// Tests against the desktop keyring. They run only inside the private session keyring that
// scripts/with-keyring.sh starts (it sets VELMO_TEST_KEYRING=1), so that they never read,
// lock or change a real user's keyring; elsewhere they skip. The helpers play other tools:
// secret-tool, and the keyring daemon's own lock and unlock.
class KeyringFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Checked before the bus is touched. GTEST_SKIP returns from SetUp, and GoogleTest then
        // does not run the test's body.
        if (qEnvironmentVariable("VELMO_TEST_KEYRING") != QLatin1String("1"))
            GTEST_SKIP() << "needs the private test keyring that scripts/with-keyring.sh starts";
        const QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || !bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")))
            GTEST_SKIP() << "no Secret Service on the session bus";
    }

    // Returns whatever the tool printed, even when it failed; pass `ok` to tell an empty answer
    // from a failure. A tool that does not start, crashes, exits with another code than 0 or takes
    // over 30 seconds sets it to false.
    static QByteArray secretTool(const QStringList& arguments, const QByteArray& input = {}, bool* ok = nullptr)
    {
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"), arguments);
        tool.write(input);
        // Ends the tool's standard input; a command that reads its secret up to the end of input
        // would otherwise wait until the timeout.
        tool.closeWriteChannel();
        const bool finished = tool.waitForFinished(30000);
        if (ok)
            *ok = finished && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
        return tool.readAllStandardOutput();
    }

    static bool secretToolStore(const QString& service, const QString& account, const QString& label,
                                const QByteArray& secret)
    {
        bool ok = false;
        // The secret goes through standard input, so it does not show in the process's argument
        // list.
        secretTool({QStringLiteral("store"), QStringLiteral("--label=") + label, QStringLiteral("service"), service,
                    QStringLiteral("account"), account},
                   secret, &ok);
        return ok;
    }

    // The result is empty both when no item matches and when the tool fails.
    static QByteArray secretToolLookup(const QString& service, const QString& account)
    {
        return secretTool(
            {QStringLiteral("lookup"), QStringLiteral("service"), service, QStringLiteral("account"), account});
    }

    // The labels of every item with these attributes.
    static QStringList secretToolLabels(const QString& service, const QString& account)
    {
        const QByteArray out = secretTool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("service"),
                                           service, QStringLiteral("account"), account});
        QStringList labels;
        for (const QByteArray& line : out.split('\n')) {
            // The prefix is 8 characters long, so "label = Mail" gives "Mail"; the other lines of
            // the listing are dropped.
            if (line.startsWith("label = "))
                labels.append(QString::fromUtf8(line.mid(8)));
        }
        return labels;
    }

    // Blocks until the reply comes. A failure comes back as a message of another type than
    // ReplyMessage, which is why callers look at the type before they read arguments.
    static QDBusMessage call(const QString& path, const QString& interfaceName, const QString& method,
                             const QVariantList& arguments)
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), path, interfaceName, method);
        message.setArguments(arguments);
        return QDBusConnection::sessionBus().call(message);
    }

    // Asks for the alias on each call instead of keeping the path, so a default that changes
    // during a test is followed. The path is empty when the call fails.
    static QDBusObjectPath defaultCollection()
    {
        const QDBusMessage reply =
            call(QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
                 QStringLiteral("ReadAlias"), {QStringLiteral("default")});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().constFirst().value<QDBusObjectPath>();
    }

    // Get returns its value wrapped in a D-Bus variant, hence the two steps of unwrapping. A
    // failed call reads as false, the same as an unlocked collection.
    static bool isDefaultCollectionLocked()
    {
        const QDBusMessage reply =
            call(defaultCollection().path(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                 {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")});
        return reply.type() == QDBusMessage::ReplyMessage
               && reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
    }

    // A reply to Lock says only that the call was handled, so the property decides whether the
    // collection is locked.
    static bool lockDefaultCollection()
    {
        const QDBusMessage reply =
            call(QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
                 QStringLiteral("Lock"), {QVariant::fromValue(QList<QDBusObjectPath>{defaultCollection()})});
        return reply.type() == QDBusMessage::ReplyMessage && isDefaultCollectionLocked();
    }

    // The daemon's own way to unlock without a prompt, with the test keyring's password.
    static bool unlockDefaultCollection()
    {
        if (!isDefaultCollectionLocked())
            return true;
        // Qt must know how to marshal the structure before it is sent as an argument; without this
        // the unlock call below could not be built. Registering it again in a later call does no
        // harm.
        qDBusRegisterMetaType<DBusSecret>();
        const QDBusMessage session = call(
            QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
            QStringLiteral("OpenSession"), {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
        if (session.type() != QDBusMessage::ReplyMessage)
            return false;
        // OpenSession answers with the algorithm's output first and the session's path second,
        // hence value(1). In a "plain" session the value travels unencrypted, so the parameters
        // stay empty.
        const DBusSecret master{session.arguments().value(1).value<QDBusObjectPath>(),
                                {},
                                qgetenv("VELMO_TEST_KEYRING_PASSWORD"),
                                QStringLiteral("text/plain")};
        const QDBusMessage reply = call(QStringLiteral("/org/freedesktop/secrets"),
                                        QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                                        QStringLiteral("UnlockWithMasterPassword"),
                                        {QVariant::fromValue(defaultCollection()), QVariant::fromValue(master)});
        // As with locking, the reply alone is not enough: the property must also say that the
        // collection is open.
        return reply.type() == QDBusMessage::ReplyMessage && !isDefaultCollectionLocked();
    }
};

} // namespace velmo::test
