#pragma once

// The desktop's clipboard as other applications use it, through xclip. The event loop keeps
// running while xclip works: the clipboard's owner may be this very process.

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <functional>
#include <optional>

namespace velmo::test {

inline std::optional<QByteArray> runXClip(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess xclip;
    // A copying xclip stays behind in the background: it must not hold the test's output
    // open, or the test runner waits for it.
    xclip.setStandardErrorFile(QProcess::nullDevice());
    if (!input.isNull())
        xclip.setStandardOutputFile(QProcess::nullDevice());
    QEventLoop loop;
    QObject::connect(&xclip, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&xclip, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    xclip.start(QStringLiteral("xclip"), arguments);
    if (!xclip.waitForStarted(5000))
        return std::nullopt;
    if (!input.isNull()) {
        xclip.write(input);
        xclip.closeWriteChannel();
    }
    if (xclip.state() != QProcess::NotRunning)
        loop.exec();
    if (xclip.state() != QProcess::NotRunning) {
        xclip.kill();
        xclip.waitForFinished(3000);
        return std::nullopt;
    }
    if (xclip.exitStatus() != QProcess::NormalExit || xclip.exitCode() != 0)
        return std::nullopt;
    return xclip.readAllStandardOutput();
}

// Another application copies text. xclip stays in the background as the owner until
// someone else copies.
inline bool xclipCopy(const QByteArray& text, const QString& type = QString())
{
    QStringList arguments{QStringLiteral("-selection"), QStringLiteral("clipboard")};
    if (!type.isEmpty())
        arguments += {QStringLiteral("-t"), type};
    return runXClip(arguments, text).has_value();
}

inline std::optional<QByteArray> xclipRead(const QString& target = QStringLiteral("UTF8_STRING"))
{
    return runXClip({QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                     QStringLiteral("-t"), target});
}

inline QStringList xclipTargets()
{
    const std::optional<QByteArray> lines = xclipRead(QStringLiteral("TARGETS"));
    return lines ? QString::fromUtf8(*lines).split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
}

// Runs the event loop until the condition holds or the time is up.
inline bool waitUntil(const std::function<bool()>& done, int milliseconds = 5000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

} // namespace velmo::test
