#pragma once

#include "ChangeCoalescer.h"
#include "RecordingActivity.h"
#include "VelmoRecording.h"

#include "platform/Scheduler.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace velmo {

class FileSystem;
class RecordingLibrary;

// The unsaved edits of a Studio session, which the Studio editor makes; the session only
// decides when they are written, and a save renders and commits them.
class StudioDraft {
public:
    virtual ~StudioDraft() = default;
    // Whether the draft differs from the project last saved.
    virtual bool hasChanges() const = 0;
    // Validates the draft and writes "draft.json" (0600) into the take's Studio folder;
    // throws on any failure, leaving the previous file.
    virtual void write(const QString& studioFolder, const VelmoRecording& entry) const = 0;

    // ---- What a save needs of the edited project
    // The project folder it belongs to.
    virtual QString directory() const = 0;
    // The project's length in seconds.
    virtual double duration() const = 0;
    // The same edits with the camera bubble in that corner.
    virtual std::shared_ptr<const StudioDraft> withCameraCorner(const QString& corner) const = 0;
    // Throws the sentence of the first check the project fails.
    virtual void validate() const = 0;
    // The project in its file form ("project.json"), as a render reads it.
    virtual QByteArray projectText() const = 0;
    // Validates, then writes "project.json" atomically (0600).
    virtual void save() const = 0;
};

// The Studio's project model as the session reaches it: the Studio implements it and the
// recording feature injects it, so that recording reads no project itself.
class RecordingStudioProjects {
public:
    virtual ~RecordingStudioProjects() = default;
    // The project of the capture at `capturePath` as loaded. Throws the loader's failure
    // (RecordingError with its sentence, the incomplete project's among them; FileError,
    // JsonError).
    virtual std::shared_ptr<const StudioDraft> load(const QString& capturePath) = 0;
    // The session's draft of `saved`, whose draft file carries `baselineDigest`: with the edits
    // of a draft file (its bytes; none without a file) applied and checked. Throws the
    // decoder's or the checks' failure, or RecordingError with the different-version sentence
    // when the file is not of `entry`, its account and `baselineDigest`.
    virtual std::shared_ptr<const StudioDraft> applyDraft(const StudioDraft& saved,
                                                          const std::optional<QByteArray>& draftFile,
                                                          const VelmoRecording& entry,
                                                          const QString& baselineDigest) = 0;
    // Whether the take recorded at `capturePath` has a complete project the editor may open
    // (never one already confirmed in the cloud); cheap enough to ask for every row shown.
    virtual bool hasProject(const QString& capturePath, const VelmoRecording& entry) = 0;
};

// The sentences of the Studio session.
struct RecordingStudioText {
    static QString openPrefix() { return QStringLiteral("Couldn’t open Studio. "); }
    static QString blocked()
    {
        return QStringLiteral("Reopen Velmo to recover the interrupted Studio save before editing.");
    }
    static QString incomplete()
    {
        return QStringLiteral("The original recording is incomplete. You can still review its recovery video.");
    }
    static QString draftTooLarge() { return QStringLiteral("The saved draft is too large to open."); }
    static QString differentVersion()
    {
        return QStringLiteral(
            "A saved draft belongs to a different recording version. Its file is kept in the Studio folder.");
    }
    static QString discardFailed()
    {
        return QStringLiteral("Couldn’t discard the saved draft. Try again after checking the recording files.");
    }
    static QString locationChanged()
    {
        return QStringLiteral("The Studio project location changed. Reopen the recording and try again.");
    }
    static QString cancelled()
    {
        return QStringLiteral("Render cancelled. Your previous video and edits are still available.");
    }
    static QString savePrefix()
    {
        return QStringLiteral("Couldn’t save these changes. Your previous video is unchanged. ");
    }
    static QString blockedSavePrefix()
    {
        return QStringLiteral("Couldn’t save these changes. Your original sources and recovery files are kept. ");
    }
    static QString noVideo() { return QStringLiteral("The render did not produce a video."); }
    static QString saved()
    {
        return QStringLiteral("Changes prepared. Choose Retry upload to save this version to Velmo Cloud.");
    }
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

    // What the session asks of the controller around it.
    class Host {
    public:
        virtual ~Host() = default;
        // Among the signed-in account's takes.
        virtual bool isPending(const QUuid& id) const = 0;
        // No take runs and nothing is being shared.
        virtual bool mayEdit() const = 0;
        virtual bool terminating() const = 0;
        // The take's local review in the page's player (paused).
        virtual void showReview(const QUuid& id) = 0;
        virtual void pausePlayer() = 0;
        virtual void setError(std::optional<QString> text) = 0;
        virtual void setMessage(std::optional<QString> text) = 0;
        // Renders the project into the share-ready MP4 `destination`, telling its progress (0
        // to 1, from any thread); throws its failure, or MediaJob::Cancelled once stopped.
        virtual QCoro::Task<> render(std::shared_ptr<const StudioDraft> project, QString destination,
                                     std::function<void(double)> progress) = 0;
        virtual void resumeTerminationIfIdle() = 0;
        // Stops the running render; it then ends with MediaJob::Cancelled.
        virtual void cancelRender() {}
    };

    RecordingStudioSession(RecordingLibrary& library, RecordingActivity& activity, Scheduler& scheduler,
                           QObject* parent = nullptr);
    // What editing needs beyond the draft's delayed save; without it nothing opens or saves.
    void attach(Host& host, FileSystem& files, std::shared_ptr<RecordingStudioProjects> projects);

    // ---- Editing (every operation does nothing while a save runs)
    // Opens the Studio on a take of the signed-in account: its project as saved, with the edits
    // of its draft file when that was made from this very "project.json". Failures go to the
    // page's sentence.
    void edit(const QUuid& id);
    // Ends the session once its draft is written (the file stays for the next opening) and
    // shows the take's review; nothing when the draft cannot be written.
    void closeEditor();
    // Ends the session and deletes the draft file, cancelling a pending write.
    void discard();
    // Renders the draft and commits the new video; returns at once.
    void save();
    // Stops the running save's render and nothing else: the session stays open with its draft,
    // and the save ends with the cancelled render's sentence.
    void cancelRender();
    // Whether `entry` has a Studio project the editor may open.
    bool hasProject(const VelmoRecording& entry) const;
    // `saved` with the take's draft file applied when there is one; throws the sentence.
    std::shared_ptr<const StudioDraft> restoreDraft(const VelmoRecording& entry,
                                                    std::shared_ptr<const StudioDraft> saved, const QString& digest);
    // SHA-256 of a project file's bytes as stored, in lower-case hexadecimal.
    static QString digest(const QByteArray& bytes);
    std::shared_ptr<const StudioDraft> savedProject() const { return m_saved; }
    const std::optional<QString>& savedDigest() const { return m_savedDigest; }

    std::optional<QUuid> editingID() const { return m_editingID; }
    const std::shared_ptr<const StudioDraft>& draft() const { return m_draft; }
    // The editor's edit of the open session: its new draft, whose save is scheduled 350 ms
    // later (a newer edit or a flush supersedes it); nothing when no session is open.
    void editDraft(std::shared_ptr<const StudioDraft> draft);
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
    double progress() const { return m_progress; }
    quint64 generation() const { return m_generation; }

    // Told the draft message when a draft cannot be written, for the page to show.
    std::function<void(const QString&)> onDraftFailed;

Q_SIGNALS:
    // Something above changed; once per turn of the event loop.
    void changed();

private:
    // Tests put a session in a given state without the editor or a render.
    friend class RecordingStudioSessionTestPeer;

    // Sets the session's failure sentence (the editor shows it).
    void setError(std::optional<QString> text);
    // The recording being edited and its draft; every change schedules the draft's save.
    void setDraft(std::optional<QUuid> editingID, std::shared_ptr<const StudioDraft> draft);
    void setRendering(bool rendering);
    // Fractions outside 0 to 1 are brought within; one that is not a number counts as 0.
    void setProgress(double fraction);
    QCoro::Task<> runSave(QUuid id, std::shared_ptr<const StudioDraft> project, quint64 generation);
    QString draftPath(const VelmoRecording& entry) const;
    void clear();

    Host* m_host = nullptr;
    FileSystem* m_files = nullptr;
    std::shared_ptr<RecordingStudioProjects> m_projects;
    std::shared_ptr<const StudioDraft> m_saved;
    std::optional<QString> m_savedDigest;
    RecordingLibrary& m_library;
    RecordingActivity& m_activity;
    Scheduler& m_scheduler;
    std::optional<QUuid> m_editingID;
    std::shared_ptr<const StudioDraft> m_draft;
    std::optional<QString> m_error;
    ScheduledWork m_draftSave;
    // The user cancelled the running save's render.
    bool m_renderCancelled = false;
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
