#pragma once

#include "RecordingCameraFeed.h"
#include "RecordingCaptureConfiguration.h"
#include "RecordingEngine.h"
#include "RecordingSources.h"
#include "notch/NotchRecordingStatus.h"
#include "platform/Scheduler.h"
#include "recording/CloudRecording.h"
#include "recording/RecordingLibrary.h"
#include "recording/VelmoRecording.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace velmo {

class Clock;
class FileSystem;
class FsProbe;
class MediaCapture;
class RecordingCameraPresenting;
template <class T>
class SharedFlight;
class RecordingDevicePreview;
class RecordingDevicePreviewing;
class VelmoCloudController;
struct CaptureDevice;

// Where the current take is. A countdown carries the seconds still to count (3, 2, 1).
struct RecordingPhase {
    enum class Kind { countdown, idle, preparing, recording, paused, saving };
    Kind kind = Kind::idle;
    int seconds = 0;

    static RecordingPhase countdown(int seconds) { return {Kind::countdown, seconds}; }
    bool operator==(const RecordingPhase&) const = default;
};

// The unsaved edits of the Studio session, which the Studio editor owns; the controller only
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

// The one object behind recordings: the library on this computer, the running take and its
// status at the notch, the Studio draft's saving and quitting while work runs. Main thread.
//
// Its operations are virtual so that the shell's tests can script them.
class RecordingController : public QObject {
    Q_OBJECT
public:
    // The sentence shown when the Studio draft cannot be written.
    static QString draftMessage();
    // The sentence shown when capture is switched off (the isolated testing mode).
    static QString isolatedCaptureMessage();

    // What the controller is made with beyond the shell's arguments; empty entries take the
    // real ones.
    struct Services {
        FileSystem* files = nullptr;
        const Clock* clock = nullptr;
        Scheduler* scheduler = nullptr;
        // Publishes a kept take (MP4 preparation and upload); none until publishing exists.
        std::function<QCoro::Task<>(QUuid)> publish;
        // The desktop's screens, windows and devices; none means nothing can be captured.
        std::shared_ptr<MediaCapture> capture{};
        // The cloud's recordings function; none until publishing brings the real one.
        std::shared_ptr<RecordingCloudServing> cloudService{};
        // The setup's camera and microphone preview; none makes one on `capture`.
        std::shared_ptr<RecordingDevicePreviewing> previewCapture{};
        // The floating camera bubble (a window, which the shell makes); none shows nothing.
        std::shared_ptr<RecordingCameraPresenting> cameraOverlay{};
        // Taking a recording: the disk's room, the engine of a take (the desktop's comes from
        // the recording capture module; none cannot record), and the signed-in user a take
        // belongs to (by default the cloud's recording identity).
        FsProbe* fs = nullptr;
        std::function<std::unique_ptr<RecordingEngine>(const RecordingCaptureConfiguration&, const QString& path)>
            engineFactory{};
        std::function<QCoro::Task<QString>()> recordingUser{};
        // What start-up asks of a capture a take left unfinished: how long it plays
        // (RecordingLibrary::MovieDurationProbe); none leaves such takes as they are.
        std::function<std::optional<double>(const QString& path)> movieDuration{};
    };

    RecordingController(const QString& directory, VelmoCloudController* cloud, bool allowsCapture,
                        QObject* parent = nullptr);
    RecordingController(const QString& directory, VelmoCloudController* cloud, bool allowsCapture, Services services,
                        QObject* parent = nullptr);
    ~RecordingController() override;

    // The real controller: made, then its library loaded and what a crash left settled.
    static std::unique_ptr<RecordingController> make(const QString& directory, VelmoCloudController* cloud,
                                                     bool allowsCapture, Services services);
    void loadAtStart();

    QString directory() const { return m_library.directory(); }
    bool allowsCapture() const { return m_allowsCapture; }
    RecordingLibrary& library() { return m_library; }
    MediaCapture* capture() const { return m_capture.get(); }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QString>& message() const { return m_message; }

    // The take.
    RecordingPhase phase() const { return m_phase; }
    void setPhase(RecordingPhase phase);
    double elapsed() const { return m_elapsed; }
    void setElapsed(double seconds);
    // The running take: its id, its library entry (made when it started) and its engine.
    // The camera bubble shows the take's camera from `takeCamera()` while it runs.
    void beginTake(const QUuid& id, std::unique_ptr<RecordingEngine> engine);
    std::optional<QUuid> recordingID() const { return m_recordingID; }
    bool hasEngine() const { return m_engine != nullptr; }
    RecordingCameraFeed& takeCamera() { return m_takeCamera; }
    // How a start under way is cancelled; its task returns to idle on its own.
    void setPendingStart(std::function<QCoro::Task<>()> cancel) { m_cancelStart = std::move(cancel); }

    // What else the gates read, set by the Parts that own it.
    void setSharingID(std::optional<QUuid> id);
    void setProcessingID(std::optional<QUuid> id);
    // How far the conversion of the take being processed is, 0 to 1; none while it reports
    // nothing (a new processing take starts with none).
    void setProcessingProgress(std::optional<double> fraction);
    void setUploading(bool uploading);
    void setSourcesLoading(bool loading)
    {
        m_loading = loading;
        publish();
    }
    void setPreviewLoading(bool loading)
    {
        m_previewLoading = loading;
        publish();
    }
    void setStudioRendering(bool rendering)
    {
        m_studioRendering = rendering;
        publish();
    }
    // An MP4 preparation of a take runs (or ended).
    void setExporting(const QUuid& id, bool exporting);
    void setRestarting(bool restarting)
    {
        m_restarting = restarting;
        publish();
    }
    bool terminating() const { return m_terminating; }
    bool accountCleanup() const { return m_accountCleanup; }
    // What the take panel and the setup card show of that work.
    std::optional<QUuid> sharingID() const { return m_sharingID; }
    std::optional<QUuid> processingID() const { return m_processingID; }
    std::optional<double> processingProgress() const { return m_processingProgress; }
    bool uploading() const { return m_uploading; }
    bool restarting() const { return m_restarting; }
    bool sourcesLoading() const { return m_loading; }
    bool studioRendering() const { return m_studioRendering; }

    // Gates.
    bool canStart() const;
    virtual bool canRestart() const;
    // The running take records a screen, so the user may ask it to zoom to a point.
    bool canFocus() const;
    // The user's zoom mark: the running take zooms to the frame's centre, or back out.
    bool focused() const { return m_focused; }
    void toggleFocus()
    {
        if (!canFocus())
            return;
        m_focused = !m_focused;
        if (m_engine)
            m_engine->focus(m_focused ? std::optional<QPointF>(QPointF(0.5, 0.5)) : std::nullopt, 1.65, false);
        publish();
    }
    // Automatic click zoom needs a take of one whole display that is still attached.
    bool automaticClickZoomAvailable() const;
    bool isSignedIn() const;
    virtual bool hasPendingOperation() const;

    // The account observer: the e-mail the cloud controller now shows. Equal repeats, and the
    // value current when the controller was made, change nothing.
    void accountChanged(const std::optional<QString>& email);

    // Pause, stop, restart.
    virtual void pause();
    virtual QCoro::Task<> stop(bool discard);
    virtual void requestRestart();
    // "Keep this take": the question goes, and a confirmation arriving late no longer
    // belongs to any take.
    void dismissRestart()
    {
        m_restartConfirmation = false;
        m_restartConfirmationID.reset();
        publish();
    }

    // Reloads the cloud library; only the newest request settles it, and an account change
    // drops what an older account's request brings. Without a cloud recordings service it
    // fails as an unconfigured cloud.
    virtual QCoro::Task<> loadLibrary();
    const std::vector<CloudRecording>& cloudLibrary() const { return m_cloudLibrary; }
    bool libraryLoading() const { return m_libraryLoading; }
    const std::optional<QString>& libraryError() const { return m_libraryError; }

    // The Studio session: the take being edited and its unsaved draft. Every change
    // schedules the draft's save 350 ms later; a newer change or a flush supersedes it.
    void setStudioDraft(std::optional<QUuid> editingID, std::shared_ptr<const StudioDraft> draft);
    void scheduleStudioDraftSave();
    bool draftSaveScheduled() const { return m_draftSave.isScheduled(); }
    // Writes a pending Studio draft now; false, with the draft message, when it could not.
    virtual bool flushStudioDraft();
    void closePreview();

    // Quitting: ends a running take (kept), then returns once nothing is pending.
    virtual QCoro::Task<> finishForTermination();
    void resumeTerminationIfIdle();

    // What the dashboard's recordings pane shows.
    virtual bool isIdle() const { return m_phase.kind == RecordingPhase::Kind::idle; }
    virtual void pausePlayer() {}
    virtual bool setupVisible() const { return m_setupVisible; }
    virtual void setSetupVisible(bool visible)
    {
        m_setupVisible = visible;
        publish();
    }
    virtual bool restartConfirmation() const { return m_restartConfirmation; }
    std::optional<QUuid> restartConfirmationID() const { return m_restartConfirmationID; }
    virtual std::optional<QUuid> studioEditingID() const { return m_studioEditingID; }
    // Forgets a source chosen outside the list; its title goes back to the default.
    virtual void releasePickedSource()
    {
        m_pickedSourceTitle = pickedSourceDefaultTitle();
        publish();
    }
    // The title of a source chosen outside the list (no system picker exists on X11, so it
    // stays the default there).
    const QString& pickedSourceTitle() const { return m_pickedSourceTitle; }
    static QString pickedSourceDefaultTitle() { return QStringLiteral("Screen or window"); }

    // ---- The setup preview and starting over (RecordingControllerSetup.cpp)
    // The user's device choice, which the setup card binds; empty ids mean the default device.
    bool camera() const { return m_captureOptions.camera; }
    void setCamera(bool on)
    {
        m_captureOptions.camera = on;
        publish();
    }
    bool microphone() const { return m_captureOptions.microphone; }
    void setMicrophone(bool on)
    {
        m_captureOptions.microphone = on;
        publish();
    }
    const QString& cameraID() const { return m_captureOptions.cameraID; }
    void setCameraID(const QString& id)
    {
        m_captureOptions.cameraID = id;
        publish();
    }
    const QString& microphoneID() const { return m_captureOptions.microphoneID; }
    void setMicrophoneID(const QString& id)
    {
        m_captureOptions.microphoneID = id;
        publish();
    }
    // "camera" chooses a take of the camera alone.
    const QString& selectedSource() const { return m_sources.selected(); }
    void setSelectedSource(const QString& source)
    {
        m_sources.select(source);
        publish();
    }
    // Where the camera bubble sits, for the recorded video's own bubble.
    const QString& cameraCorner() const { return m_cameraCorner; }
    bool previewLoading() const { return m_previewLoading; }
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
    // The user confirmed starting over.
    QCoro::Task<> confirmRestart();

    // ---- Taking a recording: the sources, the start and the running take's watch
    // (RecordingTakeStart.cpp, RecordingTakeMonitor.cpp).
    // Lists the screens and windows again; `requestAccess` is the user asking.
    void loadSources(bool requestAccess);
    RecordingSources& sources() { return m_sources; }
    const RecordingSources& sources() const { return m_sources; }
    // The devices and Studio choices the next start takes.
    RecordingCaptureOptions& captureOptions() { return m_captureOptions; }
    // Starts a take (or only chooses its source), counting down 3, 2, 1; `reusing` starts
    // over with the configuration of the take being replaced.
    void prepareRecording(bool chooseOnly, std::optional<RecordingCaptureConfiguration> reusing = std::nullopt);
    const std::optional<RecordingCaptureConfiguration>& activeConfiguration() const { return m_activeConfiguration; }
    const std::optional<QString>& interrupted() const { return m_interrupted; }
    bool monitoring() const { return m_tick.isScheduled(); }
    // The sizes the limits of a running take watch.
    static constexpr qint64 largestCapture = 41'943'039;
    static constexpr double longestTake = 3600;
    static constexpr qint64 leastFreeWhileRecording = 157'286'399;
    static constexpr qint64 leastFreeToStart = 314'572'800;
    static constexpr double tickInterval = 0.5;

    // The status the notch shows; none while idle. Updating it also publishes a change.
    std::optional<NotchRecordingStatus> status() const;
    void updateStatus();

    // Tells the views that something they show changed: `changed` follows once, on the next
    // turn of the event loop, however many fields changed in this one, so a view reads a
    // settled state and redraws once.
    void publish();

    std::function<void()> onWillStart;
    std::function<void()> onFinished;
    std::function<void(const std::optional<NotchRecordingStatus>&)> onStatus;

Q_SIGNALS:
    // Nothing is pending any more while quitting.
    void terminationMayProceed();
    // What the recordings views show changed (see publish()).
    void changed();

protected:
    // Ends the running take: keeps it in the library (and publishes it) or deletes its files.
    // False when the take could not be finished as asked.
    QCoro::Task<bool> finishTake(bool discard, bool preserveSource);
    // Starts a fresh take with the running take's configuration and picked source, without
    // asking again; empty when there is no configuration to repeat.
    virtual std::function<void()> freshTake() const;
    // Taking a recording. The system's content picker: none on X11, where the listed
    // sources are the only way to choose.
    virtual bool systemPickerAvailable() const { return false; }
    virtual QCoro::Task<std::optional<RecordingSource>> pickSource();
    void setError(const QString& text);

    VelmoCloudController* m_cloud;
    bool m_allowsCapture;

private:
    // The signed-in account's cloud library; fails as the cloud does.
    QCoro::Task<std::vector<CloudRecording>> listCloudLibrary();
    QCoro::Task<> restart();
    // The setup card is open on an idle controller that is not quitting or changing account.
    bool setupPreviewAllowed() const;
    struct StartRun;
    struct StartRequest;
    QCoro::Task<> runStart(std::shared_ptr<StartRun> run, StartRequest request);
    QCoro::Task<> startSteps(const std::shared_ptr<StartRun>& run, const StartRequest& request);
    QCoro::Task<> undoStart(std::exception_ptr failure, bool reused);
    QCoro::Task<> countdownTick(const std::shared_ptr<StartRun>& run);
    QCoro::Task<> watchTake(QUuid id);
    void engineFailed(const QUuid& id, const QString& sentence);
    QString capturePath(const QUuid& id) const;
    // Deletes a take's capture movie and its Studio folder; throws on a failed removal.
    void removeCaptureFiles(const QString& capture);

    FsProbe& m_fs;
    std::function<std::unique_ptr<RecordingEngine>(const RecordingCaptureConfiguration&, const QString&)>
        m_engineFactory;
    std::function<QCoro::Task<QString>()> m_recordingUser;
    RecordingSources m_sources;
    // Camera and microphone are on until the user turns them off.
    RecordingCaptureOptions m_captureOptions{.microphone = true, .camera = true};
    std::optional<RecordingCaptureConfiguration> m_activeConfiguration;
    ScheduledWork m_tick;
    QString m_cameraCorner = QStringLiteral("bottom-right");
    bool m_focused = false;
    QString m_pickedSourceTitle = pickedSourceDefaultTitle();

    FileSystem& m_files;
    Scheduler& m_scheduler;
    std::function<QCoro::Task<>(QUuid)> m_publish;
    std::shared_ptr<MediaCapture> m_capture;
    RecordingLibrary m_library;
    std::optional<QString> m_error;
    std::optional<QString> m_message;

    RecordingPhase m_phase;
    double m_elapsed = 0;
    std::optional<QUuid> m_recordingID;
    // The running take's camera as the bubble shows it; the engine pushes into it from its
    // camera thread, so it outlives the engine.
    RecordingCameraFeed m_takeCamera;
    std::unique_ptr<RecordingEngine> m_engine;
    std::function<QCoro::Task<>()> m_cancelStart;
    std::optional<QString> m_interrupted;
    bool m_restartConfirmation = false;
    std::optional<QUuid> m_restartConfirmationID;
    bool m_restarting = false;
    bool m_terminating = false;
    bool m_setupVisible = false;
    bool m_loading = false;
    bool m_previewLoading = false;
    quint64 m_setupPreviewGeneration = 0;
    bool m_publishPending = false;

    // The setup preview.
    std::shared_ptr<RecordingDevicePreviewing> m_previewCapture;
    RecordingDevicePreview* m_devicePreview = nullptr;
    std::shared_ptr<RecordingCameraPresenting> m_cameraOverlay;
    std::shared_ptr<SharedFlight<bool>> m_previewCleanup;

    std::optional<QUuid> m_sharingID;
    std::optional<QUuid> m_processingID;
    std::optional<double> m_processingProgress;
    bool m_uploading = false;
    bool m_studioRendering = false;
    std::set<QUuid> m_exportingIDs;
    std::shared_ptr<RecordingCloudServing> m_cloudService;
    std::function<std::optional<double>(const QString& path)> m_movieDuration;
    std::vector<CloudRecording> m_cloudLibrary;
    quint64 m_libraryRequest = 0;
    bool m_libraryLoading = false;
    std::optional<QString> m_libraryError;

    std::optional<QString> m_lastEmail;
    int m_libraryGeneration = 0;
    bool m_accountCleanup = false;

    std::optional<QUuid> m_studioEditingID;
    std::shared_ptr<const StudioDraft> m_studioDraft;
    std::optional<QString> m_studioError;
    ScheduledWork m_draftSave;
    quint64 m_draftSaveGeneration = 0;
};

} // namespace velmo
