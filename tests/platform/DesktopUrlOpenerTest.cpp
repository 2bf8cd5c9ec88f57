#include "platform/linux/DesktopUrlOpener.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace velmo;

namespace {

// Restores an environment variable when the test ends.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        m_old = qgetenv(name);
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

TEST(DesktopUrlOpenerTest, HandsTheAddressToTheBrowserTheUserNamed)
{
    // The desktop's services need the real display's platform, which a test program chooses
    // once: the check runs in a child on the X display.
    if (qEnvironmentVariable("VELMO_URL_OPENER_CHILD") != QLatin1String("1")) {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
            GTEST_SKIP() << "xdg-open (xdg-utils) is not installed";
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELMO_URL_OPENER_CHILD"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=DesktopUrlOpenerTest.HandsTheAddressToTheBrowserTheUserNamed")});
        ASSERT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
        return;
    }
    QTemporaryDir folder;
    const QString received = folder.filePath(QStringLiteral("received"));
    const QString browser = folder.filePath(QStringLiteral("browser"));
    QFile script(browser);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s' \"$1\" > \"" + received.toUtf8() + ".part\" && mv \"" + received.toUtf8()
                 + ".part\" \"" + received.toUtf8() + "\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // A bare desktop: xdg-open's generic one (even inside a real desktop session, whose own
    // browser must not open), no registered browser, only $BROWSER.
    const QByteArray empty = folder.path().toUtf8();
    ScopedEnvironment browserVariable("BROWSER", browser.toUtf8());
    ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", "X-Generic");
    ScopedEnvironment dataDirs("XDG_DATA_DIRS", empty);
    ScopedEnvironment dataHome("XDG_DATA_HOME", empty);
    ScopedEnvironment configDirs("XDG_CONFIG_DIRS", empty);
    ScopedEnvironment configHome("XDG_CONFIG_HOME", empty);

    const QUrl address(QStringLiteral("https://accounts.example.com/auth?client_id=a&scope=x%20y&state=s1"));
    DesktopUrlOpener opener;
    ASSERT_TRUE(opener.open(address));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(received); }, 10000));
    QFile result(received);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(QUrl::fromEncoded(result.readAll()), address);
}

TEST(DesktopUrlOpenerTest, FailsQuietlyWhereTheDesktopCannotOpenAddresses)
{
    // The offscreen platform has no way to open an address; Qt's complaint would name it.
    QStringList printed;
    static QStringList* sink = nullptr;
    sink = &printed;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { sink->append(text); });
    DesktopUrlOpener opener;
    EXPECT_FALSE(opener.open(QUrl()));
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        EXPECT_FALSE(opener.open(QUrl(QStringLiteral("https://example.com/?state=secret-state"))));
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(printed.isEmpty()) << printed.join(QLatin1Char('\n')).toStdString();
}
