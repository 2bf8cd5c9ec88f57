// The fake OpenAI Responses API and the fake shared AI service as a program of their own, to
// try the real Velmo against by hand or from end-to-end tests:
//
//   velmo_fake_ai_server --app-info /tmp/ai/app-info.json [--shared] [--hold] [--endless]
//                        [--title "Book flights"] [--title ...]
//
// It serves both on 127.0.0.1 and writes an app information file that points Velmo at them
// (run Velmo with VELMO_APP_INFO=<that file>); --shared also switches the shared service on.
// Each answer drafts the given titles. --hold keeps every answer back until a line is read
// on standard input (a slow service); --endless answers with a chunked body that never ends
// (a broken or hostile service). Each request is printed with its path and, for the
// shared service, whether its signature verified; never a header or a body. Runs until it is
// stopped.
#include "FakeOpenAIServer.h"
#include "FakeSharedAIServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <unistd.h>

using namespace velmo::test;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption appInfo(QStringLiteral("app-info"), QStringLiteral("App information file to write."),
                                     QStringLiteral("file"));
    const QCommandLineOption shared(QStringLiteral("shared"), QStringLiteral("Switch the shared AI service on."));
    const QCommandLineOption hold(QStringLiteral("hold"),
                                  QStringLiteral("Keep answers back until a line arrives on standard input."));
    const QCommandLineOption endless(QStringLiteral("endless"), QStringLiteral("Answer with a body that never ends."));
    const QCommandLineOption title(QStringLiteral("title"), QStringLiteral("A title each answer drafts."),
                                   QStringLiteral("text"));
    parser.addOptions({appInfo, shared, hold, endless, title});
    parser.process(app);
    QTextStream out(stdout);
    if (!parser.isSet(appInfo)) {
        out << "--app-info is required\n";
        return 2;
    }

    FakeOpenAIServer openAI;
    FakeSharedAIServer sharedAI;
    openAI.titles = sharedAI.titles = parser.values(title);
    if (parser.isSet(hold)) {
        nlohmann::json tasks = nlohmann::json::array();
        for (const QString& text : sharedAI.titles)
            tasks.push_back(text.toStdString());
        FakeHttpResponse openAIAnswer = FakeHttpResponse::json(200, FakeOpenAIServer::completedBody(openAI.titles));
        FakeHttpResponse sharedAnswer =
            FakeHttpResponse::json(200, QByteArray::fromStdString(nlohmann::json{{"tasks", tasks}}.dump()));
        openAIAnswer.hold = sharedAnswer.hold = true;
        for (int i = 0; i < 64; ++i) {
            openAI.answers.push_back(openAIAnswer);
            sharedAI.answers.push_back(sharedAnswer);
        }
    }

    if (parser.isSet(endless)) {
        FakeHttpResponse neverEnding = FakeHttpResponse::json(200, QByteArray());
        neverEnding.endless = FakeHttpResponse::Endless::chunked;
        for (int i = 0; i < 64; ++i) {
            openAI.answers.push_back(neverEnding);
            sharedAI.answers.push_back(neverEnding);
        }
    }

    nlohmann::json info = {{"VelmoOpenAIURL", openAI.apiRoot().toString().toStdString()}};
    if (parser.isSet(shared)) {
        info["VelmoSharedAIEnabled"] = true;
        info["VelmoSharedAIURL"] = sharedAI.endpoint().toString().toStdString();
    }
    QFile file(parser.value(appInfo));
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::fromStdString(info.dump())) < 0) {
        out << "cannot write " << parser.value(appInfo) << "\n";
        return 1;
    }
    file.close();

    // A line on standard input lets every held answer go.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            input.setEnabled(false);
        openAI.server.releaseHeld();
        sharedAI.server.releaseHeld();
    });

    qsizetype printedOpenAI = 0;
    qsizetype printedShared = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QList<FakeHttpRequest> requests = openAI.requests();
        for (; printedOpenAI < requests.size(); ++printedOpenAI)
            out << "openai " << requests[printedOpenAI].method << ' ' << requests[printedOpenAI].encodedPath()
                << Qt::endl;
        for (; printedShared < sharedAI.checks.size(); ++printedShared)
            out << "shared POST /tasks " << (sharedAI.checks[printedShared].verified ? "verified" : "NOT VERIFIED")
                << Qt::endl;
    });
    poll.start(100);
    out << "serving OpenAI on " << openAI.apiRoot().toString() << " and the shared service on "
        << sharedAI.endpoint().toString() << Qt::endl;
    return app.exec();
}
