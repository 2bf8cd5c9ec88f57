// Launches the real executable: one Velmo per data folder over the session bus, and a
// SIGTERM that ends it through its own quit path.
#include "WaitUntil.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

using velmo::test::waitUntil;

namespace {

class VelmoLaunchTest : public ::testing::Test {
protected:
    QTemporaryDir temp;

    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display and a D-Bus session bus";
        ASSERT_TRUE(temp.isValid());
    }

    // Velmo on the test's X display (not the offscreen platform the unit tests use).
    std::unique_ptr<QProcess> start(const QStringList& arguments, const QString& workingDirectory = QString())
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(workingDirectory.isEmpty() ? temp.path() : workingDirectory);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start(QStringLiteral(VELMO_EXECUTABLE), arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    // The store writes the state file shortly after the launch, from the running event
    // loop: by then the instance's bus name is taken and it answers calls.
    static bool ready(const QString& folder)
    {
        return waitUntil([&] { return QFile::exists(folder + QStringLiteral("/state.json")); });
    }

    static void expectCleanExit(QProcess& process)
    {
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }
};

TEST_F(VelmoLaunchTest, OneInstancePerDataFolder)
{
    const QString folder = temp.filePath(QStringLiteral("workspace")); // fresh: the guide shows
    auto first = start({QStringLiteral("--data-directory"), folder});
    ASSERT_TRUE(ready(folder));

    // The same folder through a link, with a link to open: handed over.
    ASSERT_TRUE(QFile::link(temp.path(), temp.filePath(QStringLiteral("alias"))));
    auto linked = start({QStringLiteral("--data-directory"), temp.filePath(QStringLiteral("alias/workspace")),
                         QStringLiteral("velmo://account")});
    expectCleanExit(*linked);

    // The same folder as a relative path, without links: a reopen, handed over.
    auto reopened = start({QStringLiteral("--data-directory"), QStringLiteral("workspace")}, temp.path());
    expectCleanExit(*reopened);
    EXPECT_FALSE(first->waitForFinished(0));
    EXPECT_EQ(first->state(), QProcess::Running);

    // Another folder is an instance of its own.
    const QString otherFolder = temp.filePath(QStringLiteral("other"));
    auto other = start({QStringLiteral("--data-directory"), otherFolder});
    ASSERT_TRUE(ready(otherFolder));
    EXPECT_EQ(other->state(), QProcess::Running);
    ::kill(pid_t(other->processId()), SIGTERM);
    expectCleanExit(*other);

    // SIGTERM ends the first one through its quit path, which saves the workspace.
    const QString stateFile = folder + QStringLiteral("/state.json");
    ASSERT_TRUE(QFile::remove(stateFile));
    ::kill(pid_t(first->processId()), SIGTERM);
    expectCleanExit(*first);
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(stateFile).constData(), &info), 0) << "no state file after the quit";
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

} // namespace
