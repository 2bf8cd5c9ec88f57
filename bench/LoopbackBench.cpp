// How the sign-in receiver copes with a flood of bad requests: 1,000 connections to a
// started receiver, each sending a request that is not the callback, at most eight open at
// a time (the receiver's own limit). Each must get its 400 answer; the figures are the time
// for all 1,000, and what the process's memory did meanwhile.
//
// And the sign-in under a local flood: sixteen threads keep every place of the receiver
// busy (idle connections, request lines and headers dripped a byte at a time, each thread
// reconnecting 20 ms after it is closed, or at once) while a browser sends the callback once.
// The figure is the time from the browser's connection to the whole answer.
#include "oauth/GoogleOAuthLoopback.h"

#include "LoopbackFlood.h"
#include "ProcessStatus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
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

namespace {

void LoopbackSignInUnderFlood(benchmark::State& state)
{
    const int threads = int(state.range(0));
    int answered = 0;
    int floodConnections = 0;
    double fastest = 1e9;
    double slowest = 0;
    for (auto _ : state) {
        GoogleOAuthLoopback loopback(QStringLiteral("expected-state"));
        loopback.start(600);
        const quint16 port = loopback.port();
        std::optional<velmo::test::LoopbackFlood> flood;
        if (threads > 0) {
            flood.emplace(port, threads, std::chrono::milliseconds(20), std::chrono::milliseconds(state.range(1)));
            // Untimed: the flood holds every place before the browser comes.
            const QDeadlineTimer settle(10'000);
            while (
                !settle.hasExpired()
                && (loopback.openConnections() < GoogleOAuthLoopback::maximumConnections || flood->connections() < 32))
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        const QByteArray request = "GET /?state=expected-state&code=4%2Fbench HTTP/1.1\r\nHost: 127.0.0.1:"
                                   + QByteArray::number(port) + "\r\n\r\n";
        const auto start = std::chrono::steady_clock::now();
        auto answer = velmo::test::browserExchange(port, request);
        while (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        fastest = std::min(fastest, elapsed.count());
        slowest = std::max(slowest, elapsed.count());
        answered += answer.get().startsWith("HTTP/1.1 200 OK\r\n") && loopback.isFinished();
        if (flood)
            floodConnections = flood->connections();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.counters["answered"] = answered;
    state.counters["flood_connections_last"] = floodConnections;
    state.counters["fastest_ms"] = fastest * 1000;
    state.counters["slowest_ms"] = slowest * 1000;
}

} // namespace

// {threads, milliseconds before a closed thread reconnects}; 0 threads: the same callback with
// nobody else connected, for comparison.
BENCHMARK(LoopbackSignInUnderFlood)
    ->Args({0, 0})
    ->Args({16, 20})
    ->Args({16, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);
