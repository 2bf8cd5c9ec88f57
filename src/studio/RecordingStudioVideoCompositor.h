#pragma once

#include "RecordingStudioVideoInstruction.h"
#include "recording/RecordingError.h"

#include <QImage>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace velmo {

class RecordingStudioProjectRenderer;

// Composes the Studio preview's frames on request, one at a time on a thread of its own and in
// the order they were asked for: each request brings its composition's instruction, the time
// and the source frames by track, and gets the Studio picture back through its callback. The
// project renderer is built once per instruction object and reused for every frame of that
// composition (a seek keeps it; an edit, which brings a new instruction, replaces it).
//
// A cancellation makes every request not yet finished end as cancelled, never with a stale
// frame. The callback runs on the compositor's thread.
class RecordingStudioVideoCompositor {
public:
    struct Request {
        std::shared_ptr<const RecordingStudioVideoInstruction> instruction;
        double time = 0; // composition time, seconds
        std::map<int, QImage> sources; // source frames by track identifier
        // When set, draws the frame instead of the renderer's own image of `sources` (which
        // may then be empty): the item composes its pictures its own way with the renderer
        // the compositor keeps for the instruction. Runs on the compositor's thread.
        std::function<QImage(RecordingStudioProjectRenderer&)> draw{};
    };

    struct Result {
        enum class Status { finished, cancelled, failed };
        Status status = Status::cancelled;
        QImage frame; // when finished: the project's width × height
        std::optional<RecordingError> error; // when failed
    };
    using Finish = std::function<void(Result)>;

    static QString sourceFrameSentence() { return QStringLiteral("The Studio preview couldn’t read a source frame."); }

    RecordingStudioVideoCompositor();
    // Cancels what is queued, lets it finish as cancelled and ends the thread.
    ~RecordingStudioVideoCompositor();
    RecordingStudioVideoCompositor(const RecordingStudioVideoCompositor&) = delete;
    RecordingStudioVideoCompositor& operator=(const RecordingStudioVideoCompositor&) = delete;

    void startRequest(Request request, Finish finish);
    // Returns once every request started before it has finished, as cancelled unless it had
    // finished already. From a callback (the compositor's own thread) it only cancels.
    void cancelAll();

    quint64 generation() const;
    // How many project renderers were built so far.
    int renderersBuilt() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace velmo
