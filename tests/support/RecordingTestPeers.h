#pragma once

// State a test puts a recording part in without driving a capture, the editor or a render:
// the parts keep these changes to themselves, so only tests reach them, through here.
#include "recording/RecordingCloudLibrary.h"
#include "recording/RecordingStudioSession.h"
#include "recording/RecordingTake.h"

namespace velmo {

class RecordingTakeTestPeer {
public:
    static void setPhase(RecordingTake& take, RecordingPhase phase) { take.setPhase(phase); }
    static void setElapsed(RecordingTake& take, double seconds) { take.setElapsed(seconds); }
    static void beginTake(RecordingTake& take, const QUuid& id, std::unique_ptr<RecordingEngine> engine)
    {
        take.beginTake(id, std::move(engine));
    }
    static void setPendingStart(RecordingTake& take, std::function<QCoro::Task<>()> cancel)
    {
        take.setPendingStart(std::move(cancel));
    }
};

class RecordingStudioSessionTestPeer {
public:
    static void setDraft(RecordingStudioSession& session, std::optional<QUuid> editingID,
                         std::shared_ptr<const StudioDraft> draft)
    {
        session.setDraft(editingID, std::move(draft));
    }
    static void setRendering(RecordingStudioSession& session, bool rendering) { session.setRendering(rendering); }
};

class RecordingCloudLibraryTestPeer {
public:
    static void insertPublished(RecordingCloudLibrary& library, CloudRecording entry)
    {
        library.insertPublished(std::move(entry));
    }
};

} // namespace velmo
