#pragma once

#include "RecordingSelectionHook.h"

#include <QImage>
#include <QPointF>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace velmo {

// Runs a take's text-selection detector on a thread of its own. Looking at a picture can take
// longer than a frame lasts (once a gesture ends, each picture is compared with the one from
// before the press), and the writer must compose the next frame meanwhile: it hands gestures
// and pictures over in order and goes on at once, and journals what the detector found at its
// next step. Only the newest picture waits: one handed over while another is still waiting
// replaces it, unless a gesture came between them, so a slow detector looks at fewer pictures
// (each at its own take time) and never holds up or queues the take's.
class RecordingSelectionWorker {
public:
    using Event = RecordingSelectionHook::Event;

    explicit RecordingSelectionWorker(std::shared_ptr<RecordingSelectionHook> detector);
    // Ends the thread after the call in hand; what still waits is dropped.
    ~RecordingSelectionWorker();

    RecordingSelectionWorker(const RecordingSelectionWorker&) = delete;
    RecordingSelectionWorker& operator=(const RecordingSelectionWorker&) = delete;

    // As RecordingSelectionHook's calls, times in take seconds.
    void began(std::optional<QPointF> point, double time);
    void ended(std::optional<QPointF> point, double time, int clickCount, bool unmapped, bool dragged);
    void frame(QImage picture, double time);
    void reset();

    // What the detector found since the last call, in the order it found it.
    std::vector<Event> takeFound();
    // Waits until the detector has looked at everything handed over so far.
    void drain();

private:
    struct Call {
        enum class Kind { began, ended, frame, reset };
        Kind kind = Kind::frame;
        std::optional<QPointF> point{};
        double time = 0;
        int clickCount = 0;
        bool unmapped = false;
        bool dragged = false;
        QImage picture{};
    };

    void hand(Call call);
    void run();

    std::shared_ptr<RecordingSelectionHook> m_detector;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Call> m_calls;
    std::vector<Event> m_found;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace velmo
