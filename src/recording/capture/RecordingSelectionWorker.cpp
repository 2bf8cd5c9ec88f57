#include "RecordingSelectionWorker.h"

#include "common/ThreadPriority.h"

#include <utility>

namespace velmo {

namespace {

// Five steps of niceness for the calling thread: about a third of the weight of the take's
// other threads. On a busy machine the detector then gives way to the grab, the composition
// and the encoder, whose lateness would leave the movie without pictures; it only looks at
// fewer of them. Lasts as long as the thread.
void giveWayToTheTake()
{
    lowerThisThreadPriority(5);
}

} // namespace

RecordingSelectionWorker::RecordingSelectionWorker(std::shared_ptr<RecordingSelectionHook> detector)
    : m_detector(std::move(detector))
{
    m_thread = std::thread([this] { run(); });
}

RecordingSelectionWorker::~RecordingSelectionWorker()
{
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void RecordingSelectionWorker::began(std::optional<QPointF> point, double time)
{
    hand({.kind = Call::Kind::began, .point = point, .time = time});
}

void RecordingSelectionWorker::ended(std::optional<QPointF> point, double time, int clickCount, bool unmapped,
                                     bool dragged)
{
    hand({.kind = Call::Kind::ended,
          .point = point,
          .time = time,
          .clickCount = clickCount,
          .unmapped = unmapped,
          .dragged = dragged});
}

void RecordingSelectionWorker::frame(QImage picture, double time)
{
    hand({.kind = Call::Kind::frame, .time = time, .picture = std::move(picture)});
}

void RecordingSelectionWorker::reset()
{
    hand({.kind = Call::Kind::reset});
}

void RecordingSelectionWorker::hand(Call call)
{
    Call replaced;
    {
        std::lock_guard guard(m_lock);
        if (call.kind == Call::Kind::frame && !m_calls.empty() && m_calls.back().kind == Call::Kind::frame) {
            // The picture it replaces is let go of outside the lock.
            replaced = std::exchange(m_calls.back(), std::move(call));
        } else {
            m_calls.push_back(std::move(call));
        }
    }
    m_wake.notify_one();
}

std::vector<RecordingSelectionWorker::Event> RecordingSelectionWorker::takeFound()
{
    std::lock_guard guard(m_lock);
    return std::exchange(m_found, {});
}

void RecordingSelectionWorker::drain()
{
    std::unique_lock lock(m_lock);
    m_idle.wait(lock, [this] { return (m_calls.empty() && !m_busy) || m_stopping; });
}

void RecordingSelectionWorker::run()
{
    giveWayToTheTake();
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_calls.empty(); });
        if (m_stopping)
            break;
        Call call = std::move(m_calls.front());
        m_calls.pop_front();
        m_busy = true;
        lock.unlock();
        std::optional<Event> found;
        switch (call.kind) {
        case Call::Kind::began: found = m_detector->began(call.point, call.time); break;
        case Call::Kind::ended:
            m_detector->ended(call.point, call.time, call.clickCount, call.unmapped, call.dragged);
            break;
        case Call::Kind::frame: found = m_detector->frame(call.picture, call.time); break;
        case Call::Kind::reset: m_detector->reset(); break;
        }
        call = {};
        lock.lock();
        m_busy = false;
        if (found)
            m_found.push_back(std::move(*found));
        if (m_calls.empty())
            m_idle.notify_all();
    }
    m_idle.notify_all();
}

} // namespace velmo
