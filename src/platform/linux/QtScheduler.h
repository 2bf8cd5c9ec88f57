#pragma once

#include "platform/Scheduler.h"

#include <QHash>

class QTimer;

namespace velmo {

// Scheduler on the Qt event loop of the thread that created it.
class QtScheduler final : public Scheduler {
public:
    QtScheduler() = default;
    ~QtScheduler() override;

    ScheduledWork after(double delay, Callback work) override;
    ScheduledWork every(double interval, double tolerance, Callback work) override;

protected:
    void cancel(quint64 id) override;

private:
    ScheduledWork start(double interval, double tolerance, bool repeating, Callback work);

    QHash<quint64, QTimer*> m_timers;
    quint64 m_nextID = 1;
};

} // namespace velmo
