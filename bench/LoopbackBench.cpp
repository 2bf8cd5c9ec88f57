// How the sign-in receiver copes with a flood of bad requests: 1,000 connections to a
// started receiver, each sending a request that is not the callback, at most eight open at
// a time (the receiver's own limit). Each must get its 400 answer; the figures are the time
// for all 1,000, and what the process's memory did meanwhile.
#include "calendar/GoogleOAuthLoopback.h"

#include "ProcessStatus.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpSocket>
#include <benchmark/benchmark.h>

using namespace velmo;

namespace {

// Sends `total` bad requests, `parallel` at a time; returns how many got the 400 answer.
int flood(quint16 port, int total, int parallel)
{
    const QByteArray request = "GET /?state=wrong&code=c HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                               + "\r\nUser-Agent: bench\r\n\r\n";
    QEventLoop loop;
    int started = 0;
    int finished = 0;
    int rejected = 0;
    std::function<void()> next = [&] {
        if (started == total)
            return;
        ++started;
        auto* socket = new QTcpSocket;
        auto* received = new QByteArray;
        QObject::connect(socket, &QTcpSocket::connected, [socket, &request] { socket->write(request); });
        QObject::connect(socket, &QTcpSocket::readyRead, [socket, received] { *received += socket->readAll(); });
        auto done = [&, socket, received] {
            if (socket->property("done").toBool())
                return;
            socket->setProperty("done", true);
            rejected += received->startsWith("HTTP/1.1 400 Bad Request\r\n");
            delete received;
            socket->deleteLater();
            if (++finished == total)
                loop.quit();
            else
                next();
        };
        QObject::connect(socket, &QTcpSocket::disconnected, done);
        QObject::connect(socket, &QTcpSocket::errorOccurred, done);
        socket->connectToHost(QStringLiteral("127.0.0.1"), port);
    };
    for (int i = 0; i < parallel; ++i)
        next();
    loop.exec();
    return rejected;
}

void LoopbackBadRequests(benchmark::State& state)
{
    const int total = int(state.range(0));
    const double rssBefore = statusKiB("VmRSS:");
    int rejected = 0;
    for (auto _ : state) {
        GoogleOAuthLoopback loopback(QStringLiteral("expected-state"));
        loopback.start(600);
        rejected = flood(loopback.port(), total, GoogleOAuthLoopback::maximumConnections);
        if (loopback.isFinished())
            state.SkipWithError("a bad request ended the sign-in");
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.counters["rejected"] = rejected;
    state.counters["requests_per_s"] =
        benchmark::Counter(double(total) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["rss_growth_KiB"] = statusKiB("VmRSS:") - rssBefore;
    state.counters["peak_rss_KiB"] = statusKiB("VmHWM:");
}

} // namespace

BENCHMARK(LoopbackBadRequests)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
