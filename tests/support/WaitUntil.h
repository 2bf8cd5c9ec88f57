#pragma once

#include <QDeadlineTimer>
#include <QThread>

#include <functional>

namespace velmo::test {

// Polls `done` until it holds or `milliseconds` have passed, for tests that watch another
// process; false when time ran out.
inline bool waitUntil(const std::function<bool()>& done, int milliseconds = 20000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace velmo::test
