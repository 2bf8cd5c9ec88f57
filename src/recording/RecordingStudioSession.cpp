#include "RecordingStudioSession.h"

#include "RecordingLibrary.h"

namespace velmo {

namespace {

using StudioActivity = RecordingActivity::Kind;

} // namespace

QString RecordingStudioSession::draftMessage()
{
    return QStringLiteral(
        "Couldn’t save the Studio draft. Keep this window open and free disk space before trying again.");
}

RecordingStudioSession::RecordingStudioSession(RecordingLibrary& library, RecordingActivity& activity,
                                               Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_activity(activity)
    , m_scheduler(scheduler)
{}

void RecordingStudioSession::setDraft(std::optional<QUuid> editingID, std::shared_ptr<const StudioDraft> draft)
{
    m_editingID = editingID;
    m_draft = std::move(draft);
    // A draft never changes once made: a new edit comes as a new draft, so whether it differs
    // from the saved project is known now.
    if (!m_editingID)
        m_session.release();
    else if (!m_session.held())
        m_session = m_activity.hold(StudioActivity::studioSession, *m_editingID);
    if (!hasChanges())
        m_unsaved.release();
    else if (!m_unsaved.held())
        m_unsaved = m_activity.hold(StudioActivity::unsavedStudioEdits);
    scheduleDraftSave();
    m_changes.request();
}

void RecordingStudioSession::scheduleDraftSave()
{
    const quint64 generation = ++m_draftSaveGeneration;
    m_draftSave.cancel();
    if (!m_draft || !m_editingID) {
        m_saveScheduled.release();
        return;
    }
    if (!m_saveScheduled.held())
        m_saveScheduled = m_activity.hold(StudioActivity::draftSave);
    m_draftSave = m_scheduler.after(draftSaveDelay, [this, generation] {
        if (m_draftSaveGeneration != generation)
            return;
        m_draftSave = {};
        flushDraft();
    });
}

bool RecordingStudioSession::flushDraft()
{
    ++m_draftSaveGeneration;
    m_draftSave.cancel();
    // The save that was scheduled is this one, or superseded by it.
    m_saveScheduled.release();
    if (!m_editingID || !m_draft)
        return true;
    const VelmoRecording* entry = m_library.find(*m_editingID);
    if (!entry)
        return true;
    try {
        m_draft->write(RecordingLibrary::studioDirectory(m_library.pathOf(entry->filename)), *entry);
        return true;
    } catch (const std::exception&) {
        m_error = draftMessage();
        m_changes.request();
        if (onDraftFailed)
            onDraftFailed(draftMessage());
        return false;
    }
}

void RecordingStudioSession::close()
{
    ++m_generation;
    setDraft(std::nullopt, nullptr);
    m_error.reset();
}

void RecordingStudioSession::setRendering(bool rendering)
{
    if (rendering == m_rendering.held())
        return;
    if (rendering)
        m_rendering = m_activity.hold(StudioActivity::studioRendering);
    else
        m_rendering.release();
    m_changes.request();
}

} // namespace velmo

#include "moc_RecordingStudioSession.cpp"
