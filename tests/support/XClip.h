#pragma once

// The desktop's clipboard as other applications use it, through xclip. The event loop keeps
// running while xclip works: the clipboard's owner may be this very process.

#include "ServingProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>
#include <optional>

namespace velmo::test {

inline std::optional<QByteArray> runXClip(const QStringList& arguments, const QByteArray& input = {})
{
    return runWhileServing(QStringLiteral("xclip"), arguments, input);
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
