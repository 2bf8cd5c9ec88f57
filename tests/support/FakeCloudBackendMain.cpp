// The fake cloud backend as a program of its own, to try the real Velmo against by hand:
//
//   velmo_fake_cloud_server --app-info /tmp/cloud/app-info.json [--store-session]
//                           [--email someone@example.com] [--rows FILE] [--library FILE]
//
// It serves the backend and the website's account page on 127.0.0.1, writes an app information file that points Velmo at it
// (run Velmo with VELMO_APP_INFO=<that file>) and signs in one user. --store-session writes
// that user's session into the session's keyring, as a signed-in Velmo leaves it: use it only
// inside a throwaway keyring (scripts/with-keyring.sh). --rows keeps FILE equal to the workspace
// rows as JSON ({"<user id>": {"revision": …, "payload": …}}), rewritten whenever they change.
// Each request is printed (method and path, never a header, token or body). Runs until it is
// stopped.
//
// Lines on standard input change what it does next, each answered "done <line>":
//   endless-fetch   selects of a workspace row are answered with a chunked body that never
//                   ends, from now on (the next 64)
//   silent-logout   sign-outs are never answered
//   tasks <n>       every account's row gets open tasks up to <n> items in all, as a new
//                   revision saved by another device
//   storage <status>            uploads to storage are answered with <status> (200 keeps them)
//   storage hold    uploads to storage wait for their answer until "storage release"
//   recording-fault <action> <fault>   the recordings function's <action> meets <fault>
//                   (401, 500, html, 302, not-json, hang, trickle: one byte a second); "none"
//                   as <fault> clears it
//
// --library FILE lists the signed-in user's cloud recordings from a JSON array (see
// FakeCloudBackend::addListedVideos), each entry's "media" file served as its movie.
// --request-log FILE appends one JSON line per request (FakeCloudBackend::logLine: method,
// path, action, content type, cache control, whether a key or token came along, body size).
#include "FakeCloudBackend.h"
#include "WorkspaceSamples.h"

#include "cloud/VelmoCloudKeychain.h"
#include "cloud/VelmoCloudSnapshot.h"
#include "platform/Clock.h"
#include "platform/linux/LibsecretSecretStore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <unistd.h>

using namespace velmo;
using namespace velmo::test;

namespace {

// Another device's save: the row's payload with open tasks added until it holds `items`.
void fillRows(FakeCloudBackend& backend, qint64 items)
{
    std::vector<QUuid> users;
    for (const auto& [user, row] : backend.rows)
        users.push_back(user);
    for (const QUuid& user : users) {
        VelmoCloudSnapshot snapshot = readVelmoCloudSnapshot(backend.rows.at(user).payload);
        SyncedWorkspace& w = snapshot.workspace;
        const auto count = [&w] {
            return qint64(w.tasks.size() + w.completedTasks.size() + w.notes.size() + w.deletedItems.size());
        };
        static const QStringList verbs = {QStringLiteral("Call"), QStringLiteral("Write"), QStringLiteral("Review"),
                                          QStringLiteral("Book"), QStringLiteral("Plan")};
        static const QStringList things = {QStringLiteral("the report"), QStringLiteral("Ana"),
                                           QStringLiteral("flights to Lisbon"), QStringLiteral("the budget"),
                                           QStringLiteral("the team offsite")};
        for (qint64 i = 0; count() < items; ++i)
            w.tasks.push_back(sampleTask(verbs[i % verbs.size()] + QLatin1Char(' ') + things[(i / 5) % things.size()]
                                             + QStringLiteral(" #%1").arg(i),
                                         sampleTime + double(i)));
        backend.putRow(user, toJson(snapshot));
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption appInfo(QStringLiteral("app-info"), QStringLiteral("App information file to write."),
                                     QStringLiteral("file"));
    const QCommandLineOption store(QStringLiteral("store-session"),
                                   QStringLiteral("Store the signed-in session in the session keyring."));
    const QCommandLineOption email(QStringLiteral("email"), QStringLiteral("The signed-in user's e-mail address."),
                                   QStringLiteral("address"), QStringLiteral("someone@example.com"));
    const QCommandLineOption rowsFile(QStringLiteral("rows"), QStringLiteral("File kept equal to the workspace rows."),
                                      QStringLiteral("file"));
    const QCommandLineOption requestLog(QStringLiteral("request-log"),
                                        QStringLiteral("File to append a JSON line per request to."),
                                        QStringLiteral("file"));
    const QCommandLineOption library(QStringLiteral("library"),
                                     QStringLiteral("JSON file of the signed-in user's cloud recordings."),
                                     QStringLiteral("file"));
    parser.addOptions({appInfo, store, email, rowsFile, requestLog, library});
    parser.process(app);
    QTextStream out(stdout);
    if (!parser.isSet(appInfo)) {
        out << "--app-info is required\n";
        return 2;
    }

    FakeCloudBackend backend;
    QFile file(parser.value(appInfo));
    if (!file.open(QIODevice::WriteOnly) || file.write(json::dump(backend.appInformation())) < 0) {
        out << "cannot write " << parser.value(appInfo) << "\n";
        return 1;
    }
    file.close();

    // The same user signs in again through the account page when Velmo opens it.
    backend.websiteUser = FakeCloudBackend::User{QUuid::createUuid(), parser.value(email)};
    const Json session = backend.signIn(*backend.websiteUser);
    if (parser.isSet(library)) {
        QFile entries(parser.value(library));
        try {
            if (!entries.open(QIODevice::ReadOnly))
                throw std::runtime_error("cannot read the file");
            backend.addListedVideos(backend.websiteUser->id, json::parse(entries.readAll().toStdString()));
        } catch (const std::exception& error) {
            out << "cannot read the library: " << error.what() << "\n";
            return 1;
        }
    }
    if (parser.isSet(store)) {
        LibsecretSecretStore secrets;
        try {
            VelmoCloudKeychain(secrets).write(readVelmoCloudSession(session).completed(Clock::system().now()));
        } catch (const std::exception& error) {
            out << "cannot store the session: " << error.what() << "\n";
            return 1;
        }
    }

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, got);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line == "endless-fetch") {
                FakeHttpResponse endless = FakeHttpResponse::json(200, QByteArray());
                endless.endless = FakeHttpResponse::Endless::chunked;
                for (int i = 0; i < 64; ++i)
                    backend.http.script(QString::fromLatin1(FakeCloudBackend::workspacesPath), endless);
            } else if (line == "silent-logout") {
                FakeHttpResponse silent = FakeHttpResponse::json(200, "{}");
                silent.hold = true;
                for (int i = 0; i < 64; ++i)
                    backend.http.script(QString::fromLatin1(FakeCloudBackend::logoutPath), silent);
            } else if (line.startsWith("tasks ")) {
                fillRows(backend, line.mid(6).toLongLong());
            } else if (line == "storage hold") {
                backend.storageHeld = true;
            } else if (line == "storage release") {
                backend.storageHeld = false;
                backend.http.releaseHeld();
            } else if (line.startsWith("storage ")) {
                backend.storageStatus = line.mid(8).toInt();
            } else if (line.startsWith("recording-fault ")) {
                const QList<QByteArray> words = line.split(' ');
                const QString action = QString::fromLatin1(words.value(1));
                const std::optional<FakeCloudBackend::RecordingFault> fault =
                    FakeCloudBackend::recordingFaultNamed(QString::fromLatin1(words.value(2)));
                if (fault)
                    backend.recordingFaults[action] = *fault;
                else
                    backend.recordingFaults.erase(action);
            } else {
                out << "unknown " << line << Qt::endl;
                continue;
            }
            out << "done " << line << Qt::endl;
        }
    });

    qsizetype printed = 0;
    QByteArray rowsWritten;
    QTimer* poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, [&] {
        if (parser.isSet(rowsFile)) {
            Json rows = Json::object();
            for (const auto& [user, row] : backend.rows) {
                Json entry = Json::object();
                entry["revision"] = row.revision;
                entry["payload"] = row.payload;
                rows[user.toString(QUuid::WithoutBraces).toStdString()] = entry;
            }
            const QByteArray text = json::dump(rows);
            // Written whole and renamed, so that a reader never sees half of it.
            QFile next(parser.value(rowsFile) + QStringLiteral(".new"));
            if (text != rowsWritten && next.open(QIODevice::WriteOnly) && next.write(text) == text.size()) {
                next.close();
                QFile::remove(parser.value(rowsFile));
                if (next.rename(parser.value(rowsFile)))
                    rowsWritten = text;
            }
        }
        const QList<FakeHttpRequest>& requests = backend.http.requests();
        QFile log(parser.value(requestLog));
        const bool logging =
            parser.isSet(requestLog) && printed < requests.size() && log.open(QIODevice::WriteOnly | QIODevice::Append);
        for (; printed < requests.size(); ++printed) {
            out << requests[printed].method << ' ' << requests[printed].encodedPath() << Qt::endl;
            if (logging)
                log.write(FakeCloudBackend::logLine(requests[printed]) + '\n');
        }
    });
    poll->start(100);
    out << "serving on " << backend.url().toString() << Qt::endl;
    return app.exec();
}
