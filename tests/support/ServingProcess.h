#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <optional>

namespace velmo::test {

// Runs a program to its end and returns what it printed, or none when it failed or took
// longer than 15 s. The event loop keeps running meanwhile: the program may ask this very
// process for the clipboard's contents. Given input goes to its standard input, and then
// nothing of its output is kept: a program that stays behind in the background (xclip
// owning what it copied) must hold none of the caller's output open.
inline std::optional<QByteArray> runWhileServing(const QString& program, const QStringList& arguments,
                                                 const QByteArray& input = {})
{
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!input.isNull())
        process.setStandardOutputFile(QProcess::nullDevice());
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return std::nullopt;
    if (!input.isNull()) {
        process.write(input);
        process.closeWriteChannel();
    }
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(3000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

} // namespace velmo::test
