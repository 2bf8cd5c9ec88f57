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
#include "RecordingReview.h"
#include "RecordingSetup.h"
#include "RecordingSources.h"
#include "RecordingStatus.h"
#include "RecordingStudioSession.h"
#include "RecordingTake.h"
#include "VelmoRecording.h"

#include "notch/NotchRecordingStatus.h"
#include "platform/Scheduler.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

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
class RecordingDevicePreviewing;

// The one object behind recordings, as the shell, the notch and the recordings page reach it.
// It is a façade over parts, each with its own state and its own change signal, which views
// and callers use directly: the take (`take()`), the activity that stands in a take's or a
// quit's way (`activity()`), the setup of the next take (`setup()`), the local takes and their
// review (`review()`), the cloud library and its cards' pictures (`cloudRecordings()`), the
// Studio session (`studio()`), publishing (`publication()`), the page's player (`player()`) and
// the page's sentences (`status()`). What stays here is what spans parts: making them and
// wiring them together, the account changing, leaving the page, and quitting. Main thread.
//
// Its operations are virtual where the shell's tests script them.
class RecordingController : public QObject {
    Q_OBJECT
public:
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
    RecordingSetup& setup() { return m_setup; }
    const RecordingSetup& setup() const { return m_setup; }
    RecordingReview& review() { return m_review; }
    const RecordingReview& review() const { return m_review; }
    RecordingCloudLibrary& cloudRecordings() { return m_cloudLibrary; }
    const RecordingCloudLibrary& cloudRecordings() const { return m_cloudLibrary; }
    RecordingStudioSession& studio() { return m_studio; }
    const RecordingStudioSession& studio() const { return m_studio; }
    RecordingPublication& publication() { return m_publication; }
    const RecordingPublication& publication() const { return m_publication; }
    // The page's player: a take, a cloud recording or the Studio preview.
    RecordingPlayer& player() { return m_player; }
    // The page's failure and status sentences; parts and publishing show theirs here.
    RecordingStatus& status() { return m_status; }
    const RecordingStatus& status() const { return m_status; }
    RecordingAccount& account() const { return m_account; }
    // The takes on disk, which the parts and publishing read and change.
    RecordingLibrary& library() { return m_library; }
    const RecordingLibrary& library() const { return m_library; }
    // The media work outside a take (stills, the player's engines, …) to run on `mediaJobs()`;
    // null when the capture module is missing.
    RecordingMediaServices* media() const { return m_media; }
    // Where the controller's parts run their media work: a job keyed by the take it is for,
    // cancelled when that take's files go; quitting waits for every job and then joins them.
    MediaJobs& mediaJobs() const { return *m_mediaJobs; }
    bool allowsCapture() const { return m_allowsCapture; }

    // ---- The take as the notch and the page drive it
    // Capture allowed, no take running or starting, and nothing under way that stands in a
    // start's way.
    bool canStart() const;
    virtual void pause() { m_take.pause(); }
    virtual QCoro::Task<> stop(bool discard) { return m_take.stop(discard); }
    virtual bool canRestart() const { return m_take.canRestart(); }
    virtual void requestRestart() { m_take.requestRestart(); }
    // The user confirmed starting over: the running take is discarded and a fresh one starts
    // with its configuration, or the setup card comes back when it cannot be repeated.
    QCoro::Task<> confirmRestart();

    // Signed in, and not asked to sign in again.
    bool isSignedIn() const;
    // The account observer: the e-mail the cloud account now shows. Equal repeats, and the
    // value current when the controller was made, change nothing.
    void accountChanged(const std::optional<QString>& email);
    // Reloads the cloud library (after a sign-in, or when the page appears).
    virtual QCoro::Task<> loadLibrary() { return m_cloudLibrary.load(); }

    // ---- The page
    // Closes what the page's player shows and ends a Studio session, its draft written first.
    void closePreview();
    // The recordings page is left (another section or page, or the dashboard closed by the
    // user): the Studio draft is written; the preview closes unless a Studio session is open,
    // which only pauses the player; and while no take runs the setup card closes and lets go
    // of a picked source and of the camera and microphone. A take keeps its setup and source.
    void leavePage();
    // Writes a pending Studio draft now; false, with the draft message, when it could not.
    virtual bool flushStudioDraft() { return m_studio.flushDraft(); }
    // The local takes changed (kept, published, renamed, prepared): their views redraw.
    void publish() { m_review.takesChanged(); }

    // ---- Quitting: ends a running take (kept), then returns once nothing is pending.
    virtual bool hasPendingOperation() const;
    virtual QCoro::Task<> finishForTermination();
    void resumeTerminationIfIdle();
    // Velmo must quit now (a signal, the session's end, or the user no longer waits): what could
    // hold the quit long stops at once, keeping what it has. An upload or an MP4 preparation
    // ends as unfinished, its take a recovery copy that Retry upload resumes, and no take is
    // published any more; a Studio save's render stops, the previous video kept. A running take
    // is still kept by finishForTermination: stopping it takes moments.
    virtual void quitNow();

Q_SIGNALS:
    // Nothing is pending any more while quitting.
    void terminationMayProceed();

protected:
    // Starts a fresh take with the running take's configuration and picked source, without
    // asking again; empty when there is no configuration to repeat.
    virtual std::function<void()> freshTake() const;
    // Taking a recording. The system's content picker: none on X11, where the listed
    // sources are the only way to choose.
    virtual bool systemPickerAvailable() const { return false; }
    virtual QCoro::Task<std::optional<RecordingSource>> pickSource();
    void setMessage(std::optional<QString> text) { m_status.setMessage(std::move(text)); }

private:
    // What each part reaches of the page around it (RecordingControllerHosts.h).
    class StudioHost;
    class TakeHost;
    class PublicationHost;
    class ReviewHost;

    QCoro::Task<> restart();
    QCoro::Task<> settleAccountChange(int generation, std::shared_ptr<SharedFlight<bool>> previewStopped);
    void setRestarting(bool restarting);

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
    std::optional<QString> m_lastEmail;
    std::shared_ptr<RecordingCameraPresenting> m_cameraOverlay;

    // The parts.
    RecordingActivity m_activity;
    RecordingStatus m_status;
    RecordingSetup m_setup;
    RecordingPublication m_publication;
    RecordingCloudLibrary m_cloudLibrary;
    RecordingStudioSession m_studio;
    std::unique_ptr<TakeHost> m_takeHost;
    RecordingTake m_take;
    std::unique_ptr<ReviewHost> m_reviewHost;
    RecordingReview m_review;

    std::function<std::optional<double>(const QString& path)> m_movieDuration;
    Services::RenderStudio m_renderStudio;
    std::unique_ptr<StudioHost> m_studioHost;
    std::unique_ptr<PublicationHost> m_publicationHost;

    // What the controller itself holds.
    RecordingActivity::Hold m_restarting;
    RecordingActivity::Hold m_accountCleanup;
    RecordingActivity::Hold m_terminating;
};

} // namespace velmo
