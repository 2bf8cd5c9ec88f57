// The real program with a Google connection in the keyring, pointed at the fake Google server
// through its app information: at launch it loads the reminders of every readable calendar.
#include "oauth/GoogleCalendarCredentials.h"
#include "oauth/GoogleCalendarKeychain.h"
#include "platform/linux/LibsecretSecretStore.h"

#include "FakeGoogleServer.h"
#include "GoogleTestValues.h"
#include "KeyringFixture.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;

namespace {

const QString ownSecret = QStringLiteral("GOCSPX-launch");
const QString refreshToken = QStringLiteral("1//launch-refresh");
const QString teamCalendar = QStringLiteral("team#1@group.calendar.google.com");

class ReminderLaunchKeyringTest : public KeyringFixture {
protected:
    void SetUp() override
    {
        KeyringFixture::SetUp();
        if (IsSkipped())
            return;
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        ASSERT_TRUE(temp.isValid());
        keychain.remove();
    }

    void TearDown() override
    {
        if (velmo && velmo->state() != QProcess::NotRunning) {
            velmo->kill();
            velmo->waitForFinished(10000);
        }
        if (!IsSkipped())
            keychain.remove();
        KeyringFixture::TearDown();
    }

    // The build's app information, but with Google at the fake server.
    QString writeAppInfo() const
    {
        const QString path = temp.filePath(QStringLiteral("app-info.json"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json::dump(google.appInformation()));
        return path;
    }

    // Velmo on the test's X display with its own home folders: not the isolated mode, which
    // has no calendar connection.
    void launch()
    {
        velmo = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("VELMO_APP_INFO"), writeAppInfo());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), temp.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), temp.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), temp.filePath(QStringLiteral("cache")));
        velmo->setProcessEnvironment(environment);
        velmo->setWorkingDirectory(temp.path());
        velmo->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        velmo->setStandardOutputFile(QProcess::nullDevice());
        velmo->start(QStringLiteral(VELMO_EXECUTABLE), {});
        ASSERT_TRUE(velmo->waitForStarted(10000));
    }

    QTemporaryDir temp;
    FakeGoogleServer google{ownClient, ownSecret};
    LibsecretSecretStore secrets;
    GoogleCalendarKeychain keychain{secrets};
    std::unique_ptr<QProcess> velmo;
};

} // namespace

TEST_F(ReminderLaunchKeyringTest, ALaunchLoadsTheRemindersOfEveryReadableCalendar)
{
    // Stored by another tool, as a user's earlier Velmo would have left it.
    ASSERT_TRUE(secretToolStore(GoogleCalendarKeychain::service, GoogleCalendarKeychain::account,
                                GoogleCalendarKeychain::label,
                                json::dump(toJson(GoogleCalendarCredentials{ownClient, ownSecret, refreshToken}))));
    google.acceptRefreshToken(refreshToken);
    google.calendarList = {
        {{"id", "me@example.com"}, {"summary", "Me"}, {"accessRole", "owner"}, {"primary", true}},
        {{"id", teamCalendar.toStdString()}, {"summary", "Team"}, {"accessRole", "reader"}},
        {{"id", "holidays"}, {"summary", "Busy"}, {"accessRole", "freeBusyReader"}},
    };
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(300);
    google.addEvent(teamCalendar,
                    {{"id", "review"},
                     {"summary", "Design review"},
                     {"start", {{"dateTime", start.toString(Qt::ISODate).toStdString()}}},
                     {"end", {{"dateTime", start.addSecs(1800).toString(Qt::ISODate).toStdString()}}},
                     {"reminders", {{"useDefault", false}, {"overrides", {{{"method", "popup"}, {"minutes", 10}}}}}}});

    launch();
    const QString teamEvents = QStringLiteral("/calendar/v3/calendars/") + teamCalendar + QStringLiteral("/events");
    ASSERT_TRUE(google.http.waitForCount(teamEvents, 1, 30000));

    QStringList paths;
    for (const FakeHttpRequest& request : google.apiRequests()) {
        paths.append(QString::fromLatin1(request.encodedPath()));
        EXPECT_EQ(request.header("Authorization"), "Bearer " + google.issuedAccessTokens.value(0).toUtf8());
    }
    EXPECT_EQ(paths,
              (QStringList{"/calendar/v3/users/me/calendarList", "/calendar/v3/calendars/me%40example.com/events",
                           "/calendar/v3/calendars/team%231%40group.calendar.google.com/events"}));
    EXPECT_TRUE(google.queryFaults.isEmpty()) << google.queryFaults.join(u'\n').toStdString();
    EXPECT_EQ(google.tokenRequests(), 1);
    EXPECT_EQ(google.lastTokenForm().at(QStringLiteral("grant_type")), u"refresh_token");

    velmo->terminate();
    ASSERT_TRUE(velmo->waitForFinished(20000));
    EXPECT_EQ(velmo->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(velmo->exitCode(), 0);
    // Nothing was dismissed, so no dismissals file was written; the keyring item is as it was.
    EXPECT_FALSE(QFile::exists(temp.filePath(QStringLiteral("data/Velmo/calendar-reminder-dismissals.json"))));
    EXPECT_EQ(keychain.load(), (GoogleCalendarCredentials{ownClient, ownSecret, refreshToken}));
}
