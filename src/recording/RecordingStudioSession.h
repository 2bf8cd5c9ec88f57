#pragma once

#include "ChangeCoalescer.h"
#include "RecordingActivity.h"
#include "VelmoRecording.h"

#include "platform/Scheduler.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace velmo {

class RecordingLibrary;

// The unsaved edits of a Studio session, which the Studio editor makes; the session only
// decides when they are written.
class StudioDraft {
public:
    virtual ~StudioDraft() = default;
    // Whether the draft differs from the project last saved.
    virtual bool hasChanges() const = 0;
    // Validates the draft and writes "draft.json" (0600) into the take's Studio folder;
    // throws on any failure, leaving the previous file.
    virtual void write(const QString& studioFolder, const VelmoRecording& entry) const = 0;
};

// The Studio session as the recordings see it: the recording open in the Studio, its draft and
// the draft's delayed save, the session's failure, and a render in progress. An open session
// keeps a take from starting; unsaved or unwritten edits and a render keep Velmo from quitting.
// Main thread.
class RecordingStudioSession : public QObject {
    Q_OBJECT
public:
    // The sentence shown when the draft cannot be written.
    static QString draftMessage();
    // How long the draft waits after an edit before it is written.
    static constexpr double draftSaveDelay = 0.35;

    RecordingStudioSession(RecordingLibrary& library, RecordingActivity& activity, Scheduler& scheduler,
                           QObject* parent = nullptr);

    std::optional<QUuid> editingID() const { return m_editingID; }
    const std::shared_ptr<const StudioDraft>& draft() const { return m_draft; }
    // The recording being edited and its draft; every change schedules the draft's save
    // 350 ms later, and a newer change or a flush supersedes it.
    void setDraft(std::optional<QUuid> editingID, std::shared_ptr<const StudioDraft> draft);
    void scheduleDraftSave();
    bool draftSaveScheduled() const { return m_draftSave.isScheduled(); }
    // Writes a pending draft now: true when there was nothing to write or it was written;
    // false, with the draft message as the session's failure, when it could not be.
    bool flushDraft();
    // Ends the session after writing its draft (a failure to write it is left to the caller's
    // flush, which has shown it).
    void close();
    bool hasChanges() const { return m_draft && m_draft->hasChanges(); }
    const std::optional<QString>& error() const { return m_error; }

    // A Studio save is rendering its video, how far it is (0 to 1), and the session's generation,
    // which every close raises so that a render of a closed session settles nothing.
    bool rendering() const { return m_rendering.held(); }
    void setRendering(bool rendering);
    double progress() const { return m_progress; }
    quint64 generation() const { return m_generation; }

    // Told the draft message when a draft cannot be written, for the page to show.
    std::function<void(const QString&)> onDraftFailed;

Q_SIGNALS:
    // Something above changed; once per turn of the event loop.
    void changed();

private:
    RecordingLibrary& m_library;
    RecordingActivity& m_activity;
    Scheduler& m_scheduler;
    std::optional<QUuid> m_editingID;
    std::shared_ptr<const StudioDraft> m_draft;
    std::optional<QString> m_error;
    ScheduledWork m_draftSave;
    quint64 m_draftSaveGeneration = 0;
    RecordingActivity::Hold m_session;
    RecordingActivity::Hold m_unsaved;
    RecordingActivity::Hold m_saveScheduled;
    RecordingActivity::Hold m_rendering;
    double m_progress = 0;
    quint64 m_generation = 0;
    ChangeCoalescer m_changes{this, [this] { Q_EMIT changed(); }};
};

} // namespace velmo
