/*
 * Gives each piece of work its own QTimer, kept in a table under a number that the returned handle
 * carries for cancelling. The timers have no parent, so the table is what finds and frees them.
 */
#include "QtScheduler.h"

#include <QTimer>

#include <cmath>

namespace velmo {

Scheduler& Scheduler::main()
{
    static QtScheduler scheduler;
    return scheduler;
}

QtScheduler::~QtScheduler()
{
    for (QTimer* timer : std::as_const(m_timers))
        delete timer;
}

ScheduledWork QtScheduler::after(double delay, Callback work)
{
    return start(delay, 0, false, std::move(work));
}

ScheduledWork QtScheduler::every(double interval, double tolerance, Callback work)
{
    return start(interval, tolerance, true, std::move(work));
}

ScheduledWork QtScheduler::start(double interval, double tolerance, bool repeating, Callback work)
{
    const quint64 id = m_nextID++;
    auto* timer = new QTimer;
    timer->setSingleShot(!repeating);
    // A tolerance is the permission to fire a little late; Qt's coarse timers give the
    // system the same freedom (within 5 % of the interval).
    timer->setTimerType(tolerance > 0 ? Qt::CoarseTimer : Qt::PreciseTimer);
    // Seconds become whole milliseconds: 0.25 gives 250, while 0.0004 or a negative delay gives 0,
    // which fires on the next pass of the event loop.
    timer->setInterval(int(std::max(0.0, std::round(interval * 1000.0))));
    QObject::connect(timer, &QTimer::timeout, [this, id, repeating, work = std::move(work)] {
        if (!repeating) {
            // Taken out before the work runs, so cancelling from within it finds nothing; deletion
            // waits because this closure belongs to the timer.
            if (QTimer* t = m_timers.take(id))
                t->deleteLater();
        }
        work();
    });
    m_timers.insert(id, timer);
    timer->start();
    return ScheduledWork(this, id);
}

void QtScheduler::cancel(quint64 id)
{
    if (QTimer* timer = m_timers.take(id)) {
        timer->stop();
        timer->deleteLater();
    }
}

} // namespace velmo
