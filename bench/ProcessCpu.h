#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

#include <unistd.h>

// Runs ffmpeg with these arguments, quietly and overwriting its output; false, with what it
// said, when it failed.
inline bool runFfmpeg(const QStringList& arguments, QString& error)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + arguments);
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0) {
        error = QString::fromUtf8(ffmpeg.readAllStandardError());
        return false;
    }
    return true;
}

// The CPU time a process has used so far (user and system), in seconds, from /proc.
inline double processCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which ends with the last ')'.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// Starts `program` on the current display with a workspace of `state` in `folder` (passed
// with --data-directory before `arguments`), lets it settle for 3 s, and returns the CPU
// seconds it uses over the next `seconds` while nobody touches it.
inline double restingCpuSeconds(const QString& program, const QString& folder, const QByteArray& state,
                                const QStringList& arguments, int seconds)
{
    QDir().mkpath(folder);
    QFile stateFile(folder + QStringLiteral("/state.json"));
    if (!stateFile.open(QIODevice::WriteOnly))
        return -1;
    stateFile.write(state);
    stateFile.close();
    QProcess velmo;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    velmo.setProcessEnvironment(environment);
    velmo.setStandardOutputFile(QProcess::nullDevice());
    velmo.setStandardErrorFile(QProcess::nullDevice());
    velmo.start(program, QStringList{QStringLiteral("--data-directory"), folder} + arguments);
    if (!velmo.waitForStarted())
        return -1;
    QThread::sleep(3); // settle after start-up
    const double before = processCpuSeconds(velmo.processId());
    QThread::sleep(seconds);
    const double used = processCpuSeconds(velmo.processId()) - before;
    velmo.terminate();
    velmo.waitForFinished(5000);
    return used;
}
