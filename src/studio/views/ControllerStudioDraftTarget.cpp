/*
 * Looks the draft up in the controller's session on every call and keeps no copy, so an edit
 * builds on what the session holds at that moment.
 */
#include "ControllerStudioDraftTarget.h"

#include "recording/RecordingController.h"
#include "studio/RecordingStudioDraft.h"

namespace velmo {

namespace {

// Null without an editing session, and also when the cast meets a null draft or one of another
// type.
const RecordingStudioProjectDraft* projectDraft(const RecordingController& controller)
{
    if (!controller.studio().editingID())
        return nullptr;
    return dynamic_cast<const RecordingStudioProjectDraft*>(controller.studio().draft().get());
}

} // namespace

const RecordingStudioProject* ControllerStudioDraftTarget::draft() const
{
    const RecordingStudioProjectDraft* current = projectDraft(m_controller);
    return current ? &current->project() : nullptr;
}

void ControllerStudioDraftTarget::setDraft(RecordingStudioProject project)
{
    const RecordingStudioProjectDraft* current = projectDraft(m_controller);
    // Without a project draft the edit is dropped silently.
    if (!current)
        return;
    // One assignment: the session schedules the draft's write with it.
    m_controller.studio().editDraft(current->withProject(std::move(project)));
}

void ControllerStudioDraftTarget::scheduleDraftSave()
{
    m_controller.studio().scheduleDraftSave();
}

} // namespace velmo
