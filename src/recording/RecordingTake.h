#pragma once

#include "ChangeCoalescer.h"
#include "RecordingActivity.h"
#include "RecordingCameraFeed.h"
#include "RecordingCaptureConfiguration.h"
#include "RecordingEngine.h"
#include "RecordingPhase.h"

#include "notch/NotchRecordingStatus.h"
#include "platform/Scheduler.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace velmo {

class Clock;
class FileSystem;
class FsProbe;
class MediaCapture;
class RecordingAccount;
class RecordingCameraPresenting;
class RecordingLibrary;
class RecordingPublication;
class RecordingSources;
template <class T>
class SharedFlight;
struct RecordingSource;

// The take: where it is (its phase), the start with its checks and its 3-2-1 countdown, the
// capture engine while it runs, its clock and the limits watched every half second, pausing,
// the stop that keeps or discards it, and what the notch shows of it. Its events (a take about
// to start, a take finished, a new status for the notch) are signals, so that any number of
// features listen, each for as long as it lives. Main thread.
class RecordingTake : public QObject {
    Q_OBJECT
public:
    // What the take asks of the recordings page and the setup around it.
    class Host {
    public:
        virtual ~Host() = default;
        // A new take may start now (capture allowed, nothing under way that stands in its way).
        virtual bool canStart() const = 0;
        // The page's failure and status sentences.
        virtual void setError(std::optional<QString> text) = 0;
        virtual std::optional<QString> message() const = 0;
        virtual void setMessage(std::optional<QString> text) = 0;
        virtual void setSetupVisible(bool visible) = 0;
        // Closes what the page's player shows, ending a Studio session.
        virtual void closePreview() = 0;
        // Forgets a source chosen outside the list.
        virtual void releasePickedSource() = 0;
        // Lists the screens and windows again; `requestAccess` is the user asking.
        virtual void loadSources(bool requestAccess) = 0;
        virtual bool systemPickerAvailable() const = 0;
        // The system's own source picker; none chosen ends the start without a word.
        virtual QCoro::Task<std::optional<RecordingSource>> pickSource() = 0;
        // The setup's preview lets go of the camera and microphone; the flight settles once
        // they are free.
        virtual std::shared_ptr<SharedFlight<bool>> stopSetupPreview(bool closeBubble) = 0;
        // Quitting waits for the take: it goes on once nothing is pending.
        virtual void resumeTerminationIfIdle() = 0;
    };

    // What the take works with; every reference outlives it.
    struct Parts {
        RecordingActivity& activity;
        RecordingLibrary& library;
        RecordingPublication& publication;
        RecordingAccount& account;
        RecordingSources& sources;
        // The devices and Studio choices the next start takes.
        RecordingCaptureOptions& options;
    };
    struct Services {
        Scheduler& scheduler;
        FileSystem& files;
        FsProbe& fs;
        // The time a take starts and stops, for its title and date.
        const Clock& clock;
        // The desktop's screens, windows and devices; none can capture nothing.
        std::shared_ptr<MediaCapture> capture;
        // The engine of a take; a start fails with its error.
        std::function<std::unique_ptr<RecordingEngine>(const RecordingCaptureConfiguration&, const QString& path)>
            engineFactory;
        // The floating camera bubble; none shows nothing.
        std::shared_ptr<RecordingCameraPresenting> cameraOverlay;
        // Called before a take's files are removed: nothing may go on reading or writing them.
        std::function<void(const QUuid&)> willRemoveFiles;
    };

    // The sizes the limits of a running take watch.
    static constexpr qint64 largestCapture = 41'943'039;
    static constexpr double longestTake = 3600;
    static constexpr qint64 leastFreeWhileRecording = 157'286'399;
    static constexpr qint64 leastFreeToStart = 314'572'800;
    static constexpr double tickInterval = 0.5;

    RecordingTake(Host& host, Parts parts, Services services, QObject* parent = nullptr);
    ~RecordingTake() override;

    RecordingPhase phase() const { return m_phase; }
    bool isIdle() const { return m_phase.kind == RecordingPhase::Kind::idle; }
    // The recorded time, paused time left out.
    double elapsed() const { return m_elapsed; }

    // The running take: its id, its library entry (made when it started) and its engine.
    std::optional<QUuid> recordingID() const { return m_recordingID; }
    bool hasEngine() const { return m_engine != nullptr; }
    const std::optional<RecordingCaptureConfiguration>& activeConfiguration() const { return m_activeConfiguration; }
    // Why the take ended on its own, shown after it is saved.
    const std::optional<QString>& interrupted() const { return m_interrupted; }
    // The running take's camera as the bubble shows it; the engine pushes into it from its
    // camera thread, so it outlives the engine.
    RecordingCameraFeed& camera() { return m_camera; }
    // Where the camera bubble sits (the user moves it), for the recorded video's own bubble.
    const QString& cameraCorner() const { return m_cameraCorner; }

    // Starts a take (or only chooses its source), counting down 3, 2, 1; `reusing` starts over
    // with the configuration of the take being replaced.
    void prepareRecording(bool chooseOnly, std::optional<RecordingCaptureConfiguration> reusing = std::nullopt);
    // A start is under way (preparing or counting down); a stop cancels it.
    bool startPending() const { return bool(m_cancelStart); }
    // The half-second watch of the running take.
    bool monitoring() const { return m_tick.isScheduled(); }

    void pause();
    // Cancels a start under way, or ends the running take: kept (and published) or discarded.
    QCoro::Task<> stop(bool discard);
    // Ends the running take; false when it could not be finished as asked (or none ran).
    // `preserveSource` keeps a picked source and tells nobody the take finished (a restart).
    QCoro::Task<bool> finishTake(bool discard, bool preserveSource);
    // A take's title: "Recording · " and the moment in the locale's medium date and short time.
    static QString takeTitle(const QDateTime& at);

    // A running take with an engine that nothing stands in the way of may start over.
    bool canRestart() const;
    // The restart question, asked for the running take.
    bool restartConfirmation() const { return m_restartConfirmation; }
    std::optional<QUuid> restartConfirmationID() const { return m_restartConfirmationID; }
    void requestRestart();
    // "Keep this take": the question goes, and a confirmation arriving late belongs to no take.
    void dismissRestart();

    // The running take records a screen, so the user may ask it to zoom to a point.
    bool canFocus() const;
    // The user's zoom mark: the running take zooms to the frame's centre, or back out.
    bool focused() const { return m_focused; }
    void toggleFocus();

    // What the notch shows; none while idle.
    std::optional<NotchRecordingStatus> status() const;
    // Announces the status (statusChanged) and a change.
    void updateStatus();

Q_SIGNALS:
    // Something of the take changed; once per turn of the event loop.
    void changed();
    // At once: a take is about to start or a source is about to be picked (the dashboard
    // steps aside).
    void willStart();
    // At once: a take ended, a source was picked or a start failed, unless Velmo is quitting,
    // the account is changing or the take ended to start over.
    void finished();
    // At once, with every status computed.
    void statusChanged(const std::optional<NotchRecordingStatus>& status);

private:
    // Tests put a take in a given state without running a capture.
    friend class RecordingTakeTestPeer;

    // Every phase change shows at the notch and may let a waiting quit go on.
    void setPhase(RecordingPhase phase);
    void setElapsed(double seconds);
    // The running take begins: its id, its library entry (made when it started) and its engine.
    void beginTake(const QUuid& id, std::unique_ptr<RecordingEngine> engine);
    // How a start under way is cancelled; its task returns to idle on its own.
    void setPendingStart(std::function<QCoro::Task<>()> cancel) { m_cancelStart = std::move(cancel); }
    void setCameraCorner(const QString& corner);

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
    void removeCaptureFiles(const QUuid& id, const QString& capture);
    bool quittingOrChangingAccount() const;

    Host& m_host;
    Parts m_parts;
    Services m_services;

    RecordingPhase m_phase;
    double m_elapsed = 0;
    std::optional<QUuid> m_recordingID;
    RecordingCameraFeed m_camera;
    std::unique_ptr<RecordingEngine> m_engine;
    std::optional<RecordingCaptureConfiguration> m_activeConfiguration;
    std::function<QCoro::Task<>()> m_cancelStart;
    std::optional<QString> m_interrupted;
    ScheduledWork m_tick;
    QString m_cameraCorner = QStringLiteral("bottom-right");
    bool m_focused = false;
    bool m_restartConfirmation = false;
    std::optional<QUuid> m_restartConfirmationID;
    ChangeCoalescer m_changes{this, [this] { Q_EMIT changed(); }};
};

} // namespace velmo
