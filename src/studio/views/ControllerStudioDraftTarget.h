#pragma once

#include "StudioEdits.h"

namespace velmo {

class RecordingController;

// The Studio editor's edits stored in the recording controller's Studio session: the draft it
// holds, replaced whole by each edit, and the session's delayed write of "draft.json". A
// session whose draft is not a Studio project draft offers nothing to edit.
class ControllerStudioDraftTarget final : public StudioDraftTarget {
public:
    explicit ControllerStudioDraftTarget(RecordingController& controller) : m_controller(controller) {}

    // Valid until the next change of the controller's draft.
    const RecordingStudioProject* draft() const override;
    void setDraft(RecordingStudioProject project) override;
    void scheduleDraftSave() override;

private:
    RecordingController& m_controller;
};

} // namespace velmo
