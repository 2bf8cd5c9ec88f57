// The fake Google server as a program of its own, to try the real Velmo against by hand:
//
//   velmo_fake_google_server --app-info /tmp/google/app-info.json [--store-credentials]
//                            [--starts-in 300] [--popup 10] [--team-calendar]
//
// It serves OAuth and the Calendar API on 127.0.0.1, writes an app information file that
// points Velmo at it (run Velmo with VELMO_APP_INFO=<that file>), accepts the refresh token
// "1//velmo-fake-refresh", and serves one primary calendar holding "Design review", starting
// `--starts-in` seconds from now with a pop-up reminder `--popup` minutes before.
// --team-calendar adds a second calendar the user may only read, "Team", holding the
// all-day event "Company offsite" on the day the event starts.
// --store-credentials writes that connection into the session's keyring, as a connected Velmo
// leaves it: use it only inside a throwaway keyring (scripts/with-keyring.sh). Each request is
// printed (method and path, never a header). Runs until it is stopped.
#include "FakeGoogleServer.h"

#include "oauth/GoogleCalendarKeychain.h"
#include "platform/linux/LibsecretSecretStore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTextStream>
#include <QTimer>

using namespace velmo;
using namespace velmo::test;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption appInfo(QStringLiteral("app-info"), QStringLiteral("App information file to write."),
                                     QStringLiteral("file"));
    const QCommandLineOption store(QStringLiteral("store-credentials"),
                                   QStringLiteral("Store the connection in the session keyring."));
    const QCommandLineOption startsIn(QStringLiteral("starts-in"), QStringLiteral("Seconds until the event starts."),
                                      QStringLiteral("seconds"), QStringLiteral("300"));
    const QCommandLineOption popup(QStringLiteral("popup"), QStringLiteral("Minutes of its pop-up reminder."),
                                   QStringLiteral("minutes"), QStringLiteral("10"));
    const QCommandLineOption team(QStringLiteral("team-calendar"),
                                  QStringLiteral("Serve a read-only second calendar."));
    parser.addOptions({appInfo, store, startsIn, popup, team});
    parser.process(app);
    QTextStream out(stdout);
    if (!parser.isSet(appInfo)) {
        out << "--app-info is required\n";
        return 2;
    }

    const QString clientID = QStringLiteral("111111111111-velmofake.apps.googleusercontent.com");
    const QString clientSecret = QStringLiteral("GOCSPX-fake");
    const QString refreshToken = QStringLiteral("1//velmo-fake-refresh");
    FakeGoogleServer google(clientID, clientSecret);
    google.acceptRefreshToken(refreshToken);
    google.calendarList = {
        {{"id", "me@example.com"}, {"summary", "Me"}, {"accessRole", "owner"}, {"primary", true}, {"timeZone", "UTC"}}};
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(parser.value(startsIn).toLongLong());
    google.addEvent(QStringLiteral("me@example.com"),
                    {{"id", "designreview"},
                     {"summary", "Design review"},
                     {"start", {{"dateTime", start.toString(Qt::ISODate).toStdString()}}},
                     {"end", {{"dateTime", start.addSecs(1800).toString(Qt::ISODate).toStdString()}}},
                     {"reminders",
                      {{"useDefault", false},
                       {"overrides", {{{"method", "popup"}, {"minutes", parser.value(popup).toLongLong()}}}}}}});

    if (parser.isSet(team)) {
        google.calendarList.push_back(
            {{"id", "team@example.com"}, {"summary", "Team"}, {"accessRole", "reader"}, {"timeZone", "UTC"}});
        const QDate day = start.toLocalTime().date();
        google.addEvent(QStringLiteral("team@example.com"),
                        {{"id", "offsite"},
                         {"summary", "Company offsite"},
                         {"location", "Harbour hall"},
                         {"start", {{"date", day.toString(Qt::ISODate).toStdString()}}},
                         {"end", {{"date", day.addDays(1).toString(Qt::ISODate).toStdString()}}}});
    }

    const Json info = google.appInformation();
    QFile file(parser.value(appInfo));
    if (!file.open(QIODevice::WriteOnly) || file.write(json::dump(info)) < 0) {
        out << "cannot write " << parser.value(appInfo) << "\n";
        return 1;
    }
    file.close();

    if (parser.isSet(store)) {
        LibsecretSecretStore secrets;
        try {
            GoogleCalendarKeychain(secrets).save({clientID, clientSecret, refreshToken});
        } catch (const std::exception& error) {
            out << "cannot store the connection: " << error.what() << "\n";
            return 1;
        }
    }

    qsizetype printed = 0;
    QTimer* poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, [&] {
        const QList<FakeHttpRequest>& requests = google.http.requests();
        for (; printed < requests.size(); ++printed)
            out << requests[printed].method << ' ' << requests[printed].encodedPath() << Qt::endl;
    });
    poll->start(100);
    out << "serving on " << google.http.url(QString()).toString() << "; event at " << start.toString(Qt::ISODate)
        << Qt::endl;
    return app.exec();
}
