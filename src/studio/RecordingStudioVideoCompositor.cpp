/*
 * Runs a single worker thread that takes frame requests off a queue and turns each into a picture
 * through a project renderer kept for the current instruction. startRequest stamps a request with
 * the generation of that moment and queues it; compose compares the stamp with the current
 * generation before and after drawing and answers as finished, cancelled or failed. cancelAll and
 * the destructor raise the generation, which makes queued requests stale without removing them.
 * The generation and the queue have a mutex each, and neither is held while a picture is drawn or
 * a callback runs.
 */
#include "RecordingStudioVideoCompositor.h"

#include "RecordingStudioProjectRenderer.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace velmo {

struct RecordingStudioVideoCompositor::State {
    // Guards the generation only; never held while composing.
    mutable std::mutex lock;
    quint64 generation = 0;

    // The serial queue.
    std::mutex queueLock;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    // Set by the destructor under queueLock. run() leaves only when the queue is empty as well, so
    // tasks still waiting are run first and their callbacks called.
    bool stopping = false;

    // Touched only on the queue's thread.
    std::shared_ptr<const RecordingStudioVideoInstruction> instruction;
    std::unique_ptr<RecordingStudioProjectRenderer> renderer;
    std::atomic<int> renderersBuilt = 0;

    std::thread thread;

    quint64 currentGeneration() const
    {
        std::lock_guard guard(lock);
        return generation;
    }

    void post(std::function<void()> task)
    {
        {
            std::lock_guard guard(queueLock);
            tasks.push_back(std::move(task));
        }
        wake.notify_one();
    }

    void run()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock guard(queueLock);
                wake.wait(guard, [this] { return stopping || !tasks.empty(); });
                if (tasks.empty())
                    return;
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            // Called with queueLock released: a callback may start another request, which takes
            // that lock in post().
            task();
        }
    }

    void compose(quint64 startedAt, const Request& request, const Finish& finish)
    {
        const auto failed = [&] { finish({Result::Status::failed, {}, RecordingError(sourceFrameSentence())}); };
        if (currentGeneration() != startedAt) {
            finish({Result::Status::cancelled, {}, std::nullopt});
            return;
        }
        const auto& given = request.instruction;
        if (!given) {
            failed();
            return;
        }
        const auto screen = request.sources.find(given->screenID);
        if (!request.draw && (screen == request.sources.end() || screen->second.isNull())) {
            failed();
            return;
        }
        // Compared by address, not content. The shared pointer held here keeps the old instruction
        // alive, so a new one cannot turn up at the same address and be mistaken for it.
        if (instruction != given) {
            instruction = given;
            renderer = std::make_unique<RecordingStudioProjectRenderer>(given->project);
            ++renderersBuilt;
        }
        QImage frame;
        if (request.draw) {
            frame = request.draw(*renderer);
        } else {
            std::optional<QImage> camera;
            if (given->cameraID)
                if (const auto found = request.sources.find(*given->cameraID);
                    found != request.sources.end() && !found->second.isNull())
                    camera = found->second;
            frame = renderer->image(screen->second, camera, request.time);
        }
        // No picture to render into: as a source that could not be read.
        if (frame.isNull()) {
            failed();
            return;
        }
        if (currentGeneration() != startedAt) {
            finish({Result::Status::cancelled, {}, std::nullopt});
            return;
        }
        finish({Result::Status::finished, std::move(frame), std::nullopt});
    }
};

RecordingStudioVideoCompositor::RecordingStudioVideoCompositor() : d(std::make_unique<State>())
{
    d->thread = std::thread([s = d.get()] { s->run(); });
}

RecordingStudioVideoCompositor::~RecordingStudioVideoCompositor()
{
    {
        // Raised before stopping is set, so that the tasks run() still takes from the queue end as
        // cancelled instead of drawing.
        std::lock_guard guard(d->lock);
        ++d->generation;
    }
    {
        std::lock_guard guard(d->queueLock);
        d->stopping = true;
    }
    d->wake.notify_one();
    d->thread.join();
}

void RecordingStudioVideoCompositor::startRequest(Request request, Finish finish)
{
    // Read on the caller's thread, not when the task runs, so that a cancelAll() between the two
    // is noticed.
    const quint64 startedAt = d->currentGeneration();
    d->post([s = d.get(), startedAt, request = std::move(request), finish = std::move(finish)] {
        s->compose(startedAt, request, finish);
    });
}

void RecordingStudioVideoCompositor::cancelAll()
{
    {
        std::lock_guard guard(d->lock);
        ++d->generation;
    }
    // Waiting here from a callback would never end: the draining task cannot run until the
    // callback returns.
    if (std::this_thread::get_id() == d->thread.get_id())
        return;
    // Everything queued before this point runs, finds the generation changed and ends as
    // cancelled, before the caller goes on.
    std::promise<void> drained;
    d->post([&drained] { drained.set_value(); });
    drained.get_future().wait();
}

quint64 RecordingStudioVideoCompositor::generation() const
{
    return d->currentGeneration();
}

int RecordingStudioVideoCompositor::renderersBuilt() const
{
    return d->renderersBuilt;
}

} // namespace velmo
