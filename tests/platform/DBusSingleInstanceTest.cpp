#include "platform/linux/DBusSingleInstance.h"

#include <QDBusConnection>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <optional>

using namespace velmo;

namespace {

using Claim = SingleInstance::Claim;

// The owner lives on this thread's session bus connection. A later launch is played on a
// thread and a connection of its own, since its call blocks until the owner has answered.
class DBusSingleInstanceTest : public ::testing::Test {
protected:
    QTemporaryDir temp;

    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs a D-Bus session bus";
        ASSERT_TRUE(temp.isValid());
    }

    std::optional<Claim> laterLaunch(const QString& folder, const SingleInstance::Request& request)
    {
        std::optional<Claim> claim;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            const QString name = QStringLiteral("later-launch");
            {
                DBusSingleInstance later(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name));
                claim = later.claim(folder, request);
            }
            QDBusConnection::disconnectFromBus(name);
        }));
        thread->start();
        // The owner answers from this thread's event loop.
        EXPECT_TRUE(QTest::qWaitFor([&] { return thread->isFinished(); }, 30000));
        thread->wait();
        return claim;
    }
};

TEST_F(DBusSingleInstanceTest, LaterLaunchesHandTheirRequestToTheOwner)
{
    const QString folder = temp.filePath(QStringLiteral("workspace")); // does not exist yet
    DBusSingleInstance owner;
    ASSERT_EQ(owner.claim(folder, {}), Claim::owner);
    QSignalSpy links(&owner, &SingleInstance::linksReceived);
    QSignalSpy reopens(&owner, &SingleInstance::reopenRequested);

    // The same folder, once it exists and is reached through a link.
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link(temp.path(), temp.filePath(QStringLiteral("alias"))));
    const QString alias = temp.filePath(QStringLiteral("alias/workspace/"));
    EXPECT_EQ(laterLaunch(alias, {{QStringLiteral("velmo://account"), QStringLiteral("velmo://x")}, true}),
              Claim::handedOver);
    ASSERT_EQ(links.count(), 1);
    EXPECT_EQ(links.at(0).at(0).toStringList(),
              (QStringList{QStringLiteral("velmo://account"), QStringLiteral("velmo://x")}));
    EXPECT_EQ(reopens.count(), 0);

    EXPECT_EQ(laterLaunch(folder, {{}, true}), Claim::handedOver);
    EXPECT_EQ(reopens.count(), 1);

    // A login launch asks for nothing to be shown.
    EXPECT_EQ(laterLaunch(folder, {{}, false}), Claim::handedOver);
    EXPECT_EQ(links.count(), 1);
    EXPECT_EQ(reopens.count(), 1);

    // Another folder has an owner of its own.
    EXPECT_EQ(laterLaunch(temp.filePath(QStringLiteral("other")), {{}, true}), Claim::owner);
    EXPECT_EQ(reopens.count(), 1);
}

TEST_F(DBusSingleInstanceTest, FolderIsFreeAgainWhenItsOwnerEnds)
{
    const QString folder = temp.filePath(QStringLiteral("workspace"));
    {
        DBusSingleInstance owner;
        ASSERT_EQ(owner.claim(folder, {}), Claim::owner);
    }
    EXPECT_EQ(laterLaunch(folder, {{}, true}), Claim::owner);
}

TEST(DBusSingleInstanceWithoutBus, RunsUnchecked)
{
    DBusSingleInstance alone{QDBusConnection(QStringLiteral("no-such-connection"))};
    EXPECT_EQ(alone.claim(QStringLiteral("/tmp/velmo-workspace"), {}), Claim::unchecked);
}

} // namespace
