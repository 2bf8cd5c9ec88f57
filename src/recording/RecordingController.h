#pragma once

#include "ChangeCoalescer.h"
#include "CloudRecording.h"
#include "RecordingActivity.h"
#include "RecordingCaptureConfiguration.h"
#include "RecordingCloudLibrary.h"
#include "RecordingEngine.h"
#include "RecordingLibrary.h"
#include "RecordingPhase.h"
#include "RecordingPlayer.h"
#include "RecordingPublication.h"
#include "RecordingSources.h"
#include "RecordingStudioSession.h"
#include "RecordingTake.h"
#include "VelmoRecording.h"

#include "notch/NotchRecordingStatus.h"
#include "platform/Scheduler.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>

namespace velmo {

class Clock;
class FileRevealer;
class FileSystem;
class FsProbe;
class MediaCapture;
class MediaJobs;
class RecordingAccount;
class RecordingCameraPresenting;
class RecordingMediaServices;
template <class T>
class SharedFlight;
class RecordingDevicePreview;
class RecordingDevicePreviewing;
struct CaptureDevice;

// The one object behind recordings, as the recordings views, the Studio, the shell and the
// notch reach it. It is a façade over parts, each with its own state and its own change signal:
// the take (`take()`), the activity that stands in a take's or a quit's way (`activity()`), the
// cloud library (`cloudLibrary()`), the Studio session (`studio()`) and publishing
// (`publication()`). It keeps what the recordings page and its setup hold themselves: the local
// library, the sources and device choices, the setup's live preview, and the page's failure and
// status sentences. Main thread.
//
// Its operations are virtual where the shell's tests script them.
class RecordingController : public QObject {
    Q_OBJECT
public:
    // The sentence shown when the Studio draft cannot be written.
    static QString draftMessage() { return RecordingStudioSession::draftMessage(); }
    // The sentence shown when capture is switched off (the isolated testing mode).
    static QString isolatedCaptureMessage();

    // What the controller is made with beyond the shell's arguments; empty entries take the
    // real ones.
    struct Services {
        FileSystem* files = nullptr;
        const Clock* clock = nullptr;
        Scheduler* scheduler = nullptr;
        // Publishes a kept take (MP4 preparation and upload); none until publishing exists.
        std::shared_ptr<RecordingPublishing> publisher{};
        // The desktop's screens, windows and devices; none means nothing can be captured.
        std::shared_ptr<MediaCapture> capture{};
        // The cloud's recordings function; none until publishing brings the real one.
        std::shared_ptr<RecordingCloudServing> cloudService{};
        // The setup's camera and microphone preview; none makes one on `capture`.
        std::shared_ptr<RecordingDevicePreviewing> previewCapture{};
        // The floating camera bubble (a window, which the shell makes); none shows nothing.
        std::shared_ptr<RecordingCameraPresenting> cameraOverlay{};
        // Taking a recording: the disk's room and the engine of a take (the desktop's comes
        // from the recording capture module; none cannot record).
        FsProbe* fs = nullptr;
        std::function<std::unique_ptr<RecordingEngine>(const RecordingCaptureConfiguration&, const QString& path)>
            engineFactory{};
        // The run's long media work (MP4 preparation, exports, stills, thumbnails), which the
        // feature owns; none makes one of the controller's own.
        MediaJobs* mediaJobs = nullptr;
        // The media work of the recording capture module outside a take (converting and
        // exporting takes, the player's engines), which the feature owns and which outlives the
        // controller's media jobs; none can neither convert, export nor play.
        RecordingMediaServices* media = nullptr;
        // What start-up asks of a capture a take left unfinished: how long it plays
        // (RecordingLibrary::MovieDurationProbe); none leaves such takes as they are.
        std::function<std::optional<double>(const QString& path)> movieDuration{};
        // Shows a recovery copy in the file manager; none shows nothing.
        FileRevealer* revealer = nullptr;
        // The Studio's project model, which the Studio gives; none opens no Studio session.
        std::shared_ptr<RecordingStudioProjects> studioProjects{};
        // Renders an edited project into a share-ready MP4 (project, destination, progress);
        // none takes the Studio export of the media services, run as a media job.
        using RenderStudio = std::function<QCoro::Task<>(std::shared_ptr<const StudioDraft> project,
                                                         QString destination, std::function<void(double)> progress)>;
        RenderStudio renderStudio{};
    };

    // `account` is the signed-in cloud account; it outlives the controller.
    RecordingController(const QString& directory, RecordingAccount& account, bool allowsCapture,
                        QObject* parent = nullptr);
    RecordingController(const QString& directory, RecordingAccount& account, bool allowsCapture, Services services,
                        QObject* parent = nullptr);
    ~RecordingController() override;

    // The real controller: made, then its library loaded and what a crash left settled.
    static std::unique_ptr<RecordingController> make(const QString& directory, RecordingAccount& account,
                                                     bool allowsCapture, Services services);
    void loadAtStart();

    // ---- The parts
    RecordingTake& take() { return m_take; }
    const RecordingTake& take() const { return m_take; }
    RecordingActivity& activity() { return m_activity; }
    const RecordingActivity& activity() const { return m_activity; }
    RecordingCloudLibrary& cloudRecordings() { return m_cloudLibrary; }
    const RecordingCloudLibrary& cloudRecordings() const { return m_cloudLibrary; }
    RecordingStudioSession& studio() { return m_studio; }
    const RecordingStudioSession& studio() const { return m_studio; }
    RecordingPublication& publication() { return m_publication; }
    // The media work outside a take (stills, the player's engines, …) to run on `mediaJobs()`;
    // null when the capture module is missing.
    RecordingMediaServices* media() const { return m_media; }
    // The page's player: a take, a cloud recording or the Studio preview.
    RecordingPlayer& player() { return m_player; }
    const RecordingPlayer& player() const { return m_player; }
    const RecordingPublication& publication() const { return m_publication; }
    RecordingAccount& account() const { return m_account; }

    QString directory() const { return m_library.directory(); }
    bool allowsCapture() const { return m_allowsCapture; }
    RecordingLibrary& library() { return m_library; }
    MediaCapture* capture() const { return m_capture.get(); }
    // Where the controller's parts run their media work: a job keyed by the take it is for,
    // cancelled when that take's files go; quitting waits for every job and then joins them.
    MediaJobs& mediaJobs() const { return *m_mediaJobs; }
    const std::optional<QString>& error() const { return m_error; }
    // The page's failure sentence; parts and publishing show theirs here.
    void setError(std::optional<QString> text);
    const std::optional<QString>& message() const { return m_message; }

    // ---- The local library's whole takes
    // The takes of the signed-in account, in the library's order: those recorded signed out
    // and those of that account (its id compared without regard to letter case).
    std::vector<VelmoRecording> pendingRecordings() const;
    // Moves a take and its Studio project to the desktop's Trash, or leaves both where they
    // are with the page's failure sentence; nothing while the take is busy (shared, prepared,
    // recorded, or a Studio save runs).
    void trash(const VelmoRecording& recording);
    // Shows the take's file selected in the file manager, or says it is gone.
    void showRecoveryCopy(const VelmoRecording& recording);
    static QString recoveryCopyMissingMessage();

    // ---- The take (RecordingTake)
    RecordingPhase phase() const { return m_take.phase(); }
    void setPhase(RecordingPhase phase) { m_take.setPhase(phase); }
    double elapsed() const { return m_take.elapsed(); }
    void setElapsed(double seconds) { m_take.setElapsed(seconds); }
    void beginTake(const QUuid& id, std::unique_ptr<RecordingEngine> engine)
    {
        m_take.beginTake(id, std::move(engine));
    }
    std::optional<QUuid> recordingID() const { return m_take.recordingID(); }
    bool hasEngine() const { return m_take.hasEngine(); }
    RecordingCameraFeed& takeCamera() { return m_take.camera(); }
    void setPendingStart(std::function<QCoro::Task<>()> cancel) { m_take.setPendingStart(std::move(cancel)); }
    bool focused() const { return m_take.focused(); }
    void toggleFocus() { m_take.toggleFocus(); }
    bool canFocus() const { return m_take.canFocus(); }
    const std::optional<RecordingCaptureConfiguration>& activeConfiguration() const
    {
        return m_take.activeConfiguration();
    }
    const std::optional<QString>& interrupted() const { return m_take.interrupted(); }
    bool monitoring() const { return m_take.monitoring(); }
    std::optional<NotchRecordingStatus> status() const { return m_take.status(); }
    void updateStatus() { m_take.updateStatus(); }
    // Starts a take (or only chooses its source), counting down 3, 2, 1; `reusing` starts
    // over with the configuration of the take being replaced.
    void prepareRecording(bool chooseOnly, std::optional<RecordingCaptureConfiguration> reusing = std::nullopt)
    {
        m_take.prepareRecording(chooseOnly, std::move(reusing));
    }
    virtual void pause() { m_take.pause(); }
    virtual QCoro::Task<> stop(bool discard);
    virtual bool canRestart() const { return m_take.canRestart(); }
    virtual void requestRestart() { m_take.requestRestart(); }
    void dismissRestart() { m_take.dismissRestart(); }
    virtual bool restartConfirmation() const { return m_take.restartConfirmation(); }
    std::optional<QUuid> restartConfirmationID() const { return m_take.restartConfirmationID(); }
    // The user confirmed starting over.
    QCoro::Task<> confirmRestart();

    // ---- What stands in a take's way (RecordingActivity); the setters hold or let go.
    bool canStart() const;
    virtual bool hasPendingOperation() const;
    bool terminating() const { return m_activity.holds(RecordingActivity::Kind::terminating); }
    bool accountCleanup() const { return m_activity.holds(RecordingActivity::Kind::accountCleanup); }
    bool restarting() const { return m_activity.holds(RecordingActivity::Kind::restarting); }
    void setRestarting(bool restarting);
    bool sourcesLoading() const { return m_activity.holds(RecordingActivity::Kind::loadingSources); }
    void setSourcesLoading(bool loading)
    {
        setHeld(m_sourcesLoading, RecordingActivity::Kind::loadingSources, loading);
    }
    bool previewLoading() const { return m_activity.holds(RecordingActivity::Kind::previewing); }
    void setPreviewLoading(bool loading) { setHeld(m_previewLoading, RecordingActivity::Kind::previewing, loading); }

    // ---- The cloud library (RecordingCloudLibrary)
    virtual QCoro::Task<> loadLibrary() { return m_cloudLibrary.load(); }
    const std::vector<CloudRecording>& cloudLibrary() const { return m_cloudLibrary.list(); }
    bool libraryLoading() const { return m_cloudLibrary.loading(); }
    const std::optional<QString>& libraryError() const { return m_cloudLibrary.error(); }
    // Signed in, and not asked to sign in again.
    bool isSignedIn() const;
    // The account observer: the e-mail the cloud account now shows. Equal repeats, and the
    // value current when the controller was made, change nothing.
    void accountChanged(const std::optional<QString>& email);

    // ---- The Studio session (RecordingStudioSession)
    bool studioRendering() const { return m_studio.rendering(); }
    void setStudioRendering(bool rendering) { m_studio.setRendering(rendering); }
    virtual std::optional<QUuid> studioEditingID() const { return m_studio.editingID(); }
    void setStudioDraft(std::optional<QUuid> editingID, std::shared_ptr<const StudioDraft> draft)
    {
        m_studio.setDraft(editingID, std::move(draft));
    }
    void scheduleStudioDraftSave() { m_studio.scheduleDraftSave(); }
    bool draftSaveScheduled() const { return m_studio.draftSaveScheduled(); }
    // Writes a pending Studio draft now; false, with the draft message, when it could not.
    virtual bool flushStudioDraft() { return m_studio.flushDraft(); }
    // Opens, closes (the draft file kept), discards (the draft file deleted) and saves (render
    // and commit) the Studio session of a take.
    void editStudio(const QUuid& id) { m_studio.edit(id); }
    void closeStudioEditor() { m_studio.closeEditor(); }
    void discardStudioEdits() { m_studio.discard(); }
    void saveStudioEdits() { m_studio.save(); }
    // "Cancel" during a Studio save: stops its render alone (the session and its draft stay).
    void cancelStudioRender() { m_studio.cancelRender(); }
    // Whether the take has a complete Studio project the editor may open: never for a take
    // confirmed in the cloud; remembered per take while its "project.json" is unchanged.
    bool hasStudioProject(const VelmoRecording& entry) const { return m_studio.hasProject(entry); }
    std::shared_ptr<const StudioDraft>
    restoreStudioDraft(const VelmoRecording& entry, std::shared_ptr<const StudioDraft> saved, const QString& digest)
    {
        return m_studio.restoreDraft(entry, std::move(saved), digest);
    }
    const std::shared_ptr<const StudioDraft>& studioDraft() const { return m_studio.draft(); }
    std::shared_ptr<const StudioDraft> savedStudioProject() const { return m_studio.savedProject(); }
    const std::optional<QString>& savedStudioDigest() const { return m_studio.savedDigest(); }
    bool studioHasChanges() const { return m_studio.hasChanges(); }
    double studioProgress() const { return m_studio.progress(); }
    const std::optional<QString>& studioError() const { return m_studio.error(); }
    quint64 studioGeneration() const { return m_studio.generation(); }
    const std::set<QUuid>& studioRecoveryBlockedIDs() const { return m_library.studioRecoveryBlockedIDs; }
    // The commit of a rendered save and the removal of the draft file it consumed.
    void commitStudioRender(const StudioDraft& project, const QString& staging, const QUuid& id)
    {
        m_library.commitStudioRender(id, staging, project.duration(), [&project] { project.save(); });
    }
    void removeCommittedDraft(const VelmoRecording& entry, const QString& baselineDigest)
    {
        m_library.removeCommittedDraft(entry, baselineDigest);
    }
    // Closes what the page's player shows and ends a Studio session, its draft written first.
    void closePreview();

    // ---- Reviewing a local take and the cloud cards' thumbnails
    // How much of a cloud recording is fetched first for its card's picture: the share-ready
    // MP4s have their index in front, and the picture wanted is near the start.
    static constexpr qint64 thumbnailPartBytes = 4'194'304;
    // The largest card picture; a picture of another shape fits inside, its shape kept.
    static QSize thumbnailBound() { return {640, 360}; }
    // The private file of the recordings folder a cloud recording is fetched into for its
    // picture (".cloud-thumbnail-<UUID>.mp4"), removed once decoded, or at the next start.
    static QString thumbnailFileName();
    // When a recording of `duration` seconds is sampled for its picture: at 0.1 s, or halfway
    // through a clip shorter than 0.2 s.
    static double thumbnailTime(double duration);
    // Opens a pending take in the page's player (its share-ready MP4 once prepared, else the
    // capture movie); nothing for a take that is not pending. A failure shows as `previewError`.
    void previewLocal(const QUuid& id);
    // Prepares the take's MP4, then reviews it; a failure shows on the page, the player kept.
    QCoro::Task<> prepareLocalPreview(QUuid id);
    // Loads a ready cloud recording's card picture into `cloudRecordings().thumbnails()`, once
    // per recording at a time; failures leave the card without a picture.
    QCoro::Task<> loadThumbnail(CloudRecording recording);
    // The card went out of view: a load still running for it stops.
    void cancelThumbnail(const QUuid& id);
    // The recordings page is left: the Studio draft is written, and the preview closes unless a
    // Studio session is open, which only pauses the player.
    void leaveRecordingsView();

    // ---- Quitting: ends a running take (kept), then returns once nothing is pending.
    virtual QCoro::Task<> finishForTermination();
    void resumeTerminationIfIdle();

    // ---- What the dashboard's recordings page shows
    virtual bool isIdle() const { return m_take.isIdle(); }
    virtual void pausePlayer() { m_player.pause(); }
    virtual bool setupVisible() const { return m_setupVisible; }
    virtual void setSetupVisible(bool visible);
    // The recordings page is left (another section or page, or the dashboard closed by the
    // user): the preview closes, and while no take runs the setup card closes and lets go of a
    // picked source and of the camera and microphone. A take keeps its setup and source.
    void leavePage();
    // Forgets a source chosen outside the list; its title goes back to the default.
    virtual void releasePickedSource();
    // The title of a source chosen outside the list (no system picker exists on X11, so it
    // stays the default there).
    const QString& pickedSourceTitle() const { return m_pickedSourceTitle; }
    static QString pickedSourceDefaultTitle() { return QStringLiteral("Screen or window"); }

    // ---- The setup: sources, devices and the live preview (RecordingControllerSetup.cpp)
    // The user's device choice, which the setup card binds; empty ids mean the default device.
    bool camera() const { return m_captureOptions.camera; }
    void setCamera(bool on);
    bool microphone() const { return m_captureOptions.microphone; }
    void setMicrophone(bool on);
    const QString& cameraID() const { return m_captureOptions.cameraID; }
    void setCameraID(const QString& id);
    const QString& microphoneID() const { return m_captureOptions.microphoneID; }
    void setMicrophoneID(const QString& id);
    // "camera" chooses a take of the camera alone.
    const QString& selectedSource() const { return m_sources.selected(); }
    void setSelectedSource(const QString& source);
    // Where the camera bubble sits, for the recorded video's own bubble.
    const QString& cameraCorner() const { return m_take.cameraCorner(); }
    // The controller's own preview, whose level the setup card's meter shows; none when
    // another preview was given.
    RecordingDevicePreview* devicePreview() const { return m_devicePreview; }
    std::vector<CaptureDevice> cameras() const;
    std::vector<CaptureDevice> microphones() const;
    // The setup card was shown: previews the choice when nothing stands against it.
    QCoro::Task<> beginSetupPreview();
    // The choice changed: previews it and shows or hides the bubble.
    virtual QCoro::Task<> configureDevices();
    // Supersedes a preview being configured and stops the preview after every stop asked for
    // before; the flight settles once the devices are free.
    virtual std::shared_ptr<SharedFlight<bool>> stopSetupPreview(bool closeBubble);
    // Lists the screens and windows again; `requestAccess` is the user asking.
    void loadSources(bool requestAccess);
    RecordingSources& sources() { return m_sources; }
    const RecordingSources& sources() const { return m_sources; }
    // The devices and Studio choices the next start takes.
    RecordingCaptureOptions& captureOptions() { return m_captureOptions; }
    // Automatic click zoom needs a take of one whole display that is still attached.
    bool automaticClickZoomAvailable() const;

    // Tells the views that what the page and its setup hold changed (the parts announce their
    // own): `changed` follows once, on the next turn of the event loop, however many fields
    // changed in this one, so a view reads a settled state and redraws once.
    void publish() { m_changes.request(); }

Q_SIGNALS:
    // Nothing is pending any more while quitting.
    void terminationMayProceed();
    // What the page and its setup hold changed (see publish()).
    void changed();

protected:
    // Starts a fresh take with the running take's configuration and picked source, without
    // asking again; empty when there is no configuration to repeat.
    virtual std::function<void()> freshTake() const;
    // Taking a recording. The system's content picker: none on X11, where the listed
    // sources are the only way to choose.
    virtual bool systemPickerAvailable() const { return false; }
    virtual QCoro::Task<std::optional<RecordingSource>> pickSource();
    void setMessage(std::optional<QString> text);

private:
    // The page around the Studio session, as the session reaches it.
    class StudioHost final : public RecordingStudioSession::Host {
    public:
        explicit StudioHost(RecordingController& controller) : m_controller(controller) {}
        bool isPending(const QUuid& id) const override;
        bool mayEdit() const override { return m_controller.isIdle() && !m_controller.m_publication.sharingID(); }
        bool terminating() const override { return m_controller.terminating(); }
        // The review opens paused: the player never plays by itself.
        void showReview(const QUuid& id) override { m_controller.previewLocal(id); }
        void pausePlayer() override { m_controller.pausePlayer(); }
        void setError(std::optional<QString> text) override { m_controller.setError(std::move(text)); }
        void setMessage(std::optional<QString> text) override { m_controller.setMessage(std::move(text)); }
        QCoro::Task<> render(std::shared_ptr<const StudioDraft> project, QString destination,
                             std::function<void(double)> progress) override;
        void resumeTerminationIfIdle() override { m_controller.resumeTerminationIfIdle(); }
        void cancelRender() override;

    private:
        RecordingController& m_controller;
    };

    // The page and setup around the take, as the take reaches them.
    class TakeHost final : public RecordingTake::Host {
    public:
        explicit TakeHost(RecordingController& controller) : m_controller(controller) {}
        bool canStart() const override { return m_controller.canStart(); }
        void setError(std::optional<QString> text) override { m_controller.setError(std::move(text)); }
        std::optional<QString> message() const override { return m_controller.m_message; }
        void setMessage(std::optional<QString> text) override { m_controller.setMessage(std::move(text)); }
        void setSetupVisible(bool visible) override { m_controller.setSetupVisible(visible); }
        void closePreview() override { m_controller.closePreview(); }
        void releasePickedSource() override { m_controller.releasePickedSource(); }
        void loadSources(bool requestAccess) override { m_controller.loadSources(requestAccess); }
        bool systemPickerAvailable() const override { return m_controller.systemPickerAvailable(); }
        QCoro::Task<std::optional<RecordingSource>> pickSource() override { return m_controller.pickSource(); }
        std::shared_ptr<SharedFlight<bool>> stopSetupPreview(bool closeBubble) override
        {
            return m_controller.stopSetupPreview(closeBubble);
        }
        void resumeTerminationIfIdle() override { m_controller.resumeTerminationIfIdle(); }

    private:
        RecordingController& m_controller;
    };

    // The page around publishing, as the publication reaches it.
    class PublicationHost final : public RecordingPublication::Host {
    public:
        explicit PublicationHost(RecordingController& controller) : m_controller(controller) {}
        RecordingAccount& account() override { return m_controller.m_account; }
        RecordingLibrary& library() override { return m_controller.m_library; }
        RecordingCloudLibrary& cloudLibrary() override { return m_controller.m_cloudLibrary; }
        bool studioRendering() const override { return m_controller.m_studio.rendering(); }
        bool studioEditing() const override { return m_controller.m_studio.editingID().has_value(); }
        bool isIdle() const override { return m_controller.isIdle(); }
        MediaJobs& mediaJobs() override { return *m_controller.m_mediaJobs; }
        RecordingMediaServices* media() override { return m_controller.m_media; }
        void setError(std::optional<QString> text) override { m_controller.setError(std::move(text)); }
        void setMessage(std::optional<QString> text) override { m_controller.setMessage(std::move(text)); }
        void closePreview() override { m_controller.closePreview(); }
        void play(const QString& path, const QString& failure) override
        {
            m_controller.m_player.openMovie(path, failure);
        }
        QCoro::Task<> reloadCloudLibrary() override { return m_controller.loadLibrary(); }
        void libraryChanged() override { m_controller.publish(); }

    private:
        RecordingController& m_controller;
    };

    QCoro::Task<> restart();
    // One load of a card's picture; cancelling it stops its transfer and its decoding.
    struct ThumbnailLoad {
        std::stop_source stop;
    };
    QCoro::Task<std::optional<QImage>> fetchThumbnail(CloudRecording recording, std::shared_ptr<ThumbnailLoad> load);
    QCoro::Task<std::optional<QImage>> decodeThumbnail(QUuid id, QString path, double seconds, bool partial);
    void cancelThumbnails();
    QCoro::Task<> settleAccountChange(int generation, std::shared_ptr<SharedFlight<bool>> previewStopped);
    // The setup card is open on an idle controller that is not quitting or changing account.
    bool setupPreviewAllowed() const;
    void setHeld(RecordingActivity::Hold& hold, RecordingActivity::Kind kind, bool held);

    RecordingAccount& m_account;
    bool m_allowsCapture;
    FsProbe& m_fs;
    FileSystem& m_files;
    Scheduler& m_scheduler;
    std::shared_ptr<MediaCapture> m_capture;
    std::unique_ptr<MediaJobs> m_ownMediaJobs;
    MediaJobs* m_mediaJobs;
    RecordingMediaServices* m_media;
    RecordingPlayer m_player;
    RecordingLibrary m_library;
    RecordingSources m_sources;
    // Camera and microphone are on until the user turns them off.
    RecordingCaptureOptions m_captureOptions{.microphone = true, .camera = true};
    QString m_pickedSourceTitle = pickedSourceDefaultTitle();
    std::optional<QString> m_error;
    std::optional<QString> m_message;
    bool m_setupVisible = false;
    std::optional<QString> m_lastEmail;

    // The setup preview.
    std::shared_ptr<RecordingDevicePreviewing> m_previewCapture;
    RecordingDevicePreview* m_devicePreview = nullptr;
    std::shared_ptr<RecordingCameraPresenting> m_cameraOverlay;
    std::shared_ptr<SharedFlight<bool>> m_previewCleanup;
    quint64 m_setupPreviewGeneration = 0;

    // The parts.
    RecordingActivity m_activity;
    RecordingPublication m_publication;
    RecordingCloudLibrary m_cloudLibrary;
    RecordingStudioSession m_studio;
    TakeHost m_takeHost{*this};
    RecordingTake m_take;

    std::function<std::optional<double>(const QString& path)> m_movieDuration;
    // The local review's watch on the player: its failure shows in the player's place.
    QMetaObject::Connection m_playbackObservation;
    // The cards' pictures on their way, by cloud recording.
    std::map<QUuid, std::shared_ptr<ThumbnailLoad>> m_thumbnailLoads;
    FileRevealer* m_revealer = nullptr;
    Services::RenderStudio m_renderStudio;
    StudioHost m_studioHost{*this};
    PublicationHost m_publicationHost{*this};

    // What the controller itself holds.
    RecordingActivity::Hold m_sourcesLoading;
    RecordingActivity::Hold m_previewLoading;
    RecordingActivity::Hold m_restarting;
    RecordingActivity::Hold m_accountCleanup;
    RecordingActivity::Hold m_terminating;
    ChangeCoalescer m_changes{this, [this] { Q_EMIT changed(); }};
};

} // namespace velmo
