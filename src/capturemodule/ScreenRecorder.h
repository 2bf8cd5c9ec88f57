#pragma once

#include "recording/RecordingCaptureConfiguration.h"
#include "recording/RecordingEngine.h"
#include "recording/RecordingMediaServices.h"
#include "recording/capture/RecordingClock.h"
#include "recording/capture/RecordingSelectionHook.h"
#include "recording/capture/RecordingTakeJournal.h"

#include <QSize>

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

namespace velmo {

class CaptureQueue;
class MediaCapture;
class PointerHooks;
class RecordingStudioPointerMonitor;
class RecordingWriter;
class Scheduler;

// The capture engine of one take: opens the camera and microphone, the screen stream with the
// system's sound, and the pointer monitor of a screen take, and routes all they deliver into
// the take's writer. Opening and closing run in order on the engine's own worker thread, so
// a slow device never holds the main thread; the sources deliver on their own threads
// straight to the writer, which keeps only the newest picture.
class ScreenRecorder final : public RecordingEngine {
public:
    struct Environment {
        std::shared_ptr<MediaCapture> capture{};
        // Opens the take's Studio sources beside the movie; none records the movie alone.
        RecordingTakeJournalFactory journal{};
        // The text-selection detector of screen takes; none finds no selections.
        RecordingSelectionHookFactory selection{};
        // The pointer monitor of screen takes; none draws the pointer into the pictures.
        PointerHooks* pointer = nullptr;
        Scheduler* scheduler = nullptr;
        std::shared_ptr<RecordingClock> clock = RecordingClock::steady();
        // How long a stop that came before the take's first picture waits for it (see
        // RecordingWriter::waitForFirstPicture).
        std::chrono::milliseconds firstPictureWait{5000};
    };

    // The largest pictures the writer and the stream work with.
    static constexpr QSize writerLimit{1920, 1080};
    static constexpr QSize streamLimit{2880, 1620};
    // How long a stop waits for the sound recorded up to its moment: a source that delivers
    // in bursts (the sine source of the tests, Bluetooth and USB devices) hands over its last
    // one late.
    static constexpr std::chrono::milliseconds soundDrainLimit{2500};

    // Looks the devices up, then makes the writer (and the Studio journal); throws
    // RecordingError with the sentence to show.
    ScreenRecorder(const RecordingCaptureConfiguration& configuration, const QString& path, Environment environment);
    ~ScreenRecorder() override;

    // A source scaled to fit `limit` (never up), each side truncated to even and at least 2.
    static QSize fitted(QSize source, QSize limit);

    // The Studio's road to a share-ready MP4, which recording cannot take itself: renders the
    // take at `source` through its Studio project into `destination` and answers true when the
    // project applies its effects after recording; answers false when the capture is to be
    // converted as it stands. Throws what loading or rendering throws.
    using StudioRoad = std::function<bool(const QString& source, const QString& destination,
                                          const MediaProgress& progress, std::stop_token stop)>;
    // Turns a take's capture movie into the MP4 that is uploaded and shared, within the sharing
    // limit: the Studio's render when the take has one (`studio`), else a copy of the capture
    // when it has at most one sound track and fits, else an encoding that fits 1920 × 1080 with
    // every sound track summed. `requirePostProcessing`: only the Studio's render will do.
    // Throws RecordingError with the sentence to show, the media layer's or the Studio's error,
    // or MediaJob::Cancelled once `stop` is requested. The source is never changed; a partial
    // destination is left for the caller to remove. Blocks; `threads`: codec threads (0: any).
    // Answers how long the MP4 plays, in seconds.
    static double makeMP4(const QString& source, const QString& destination, bool requirePostProcessing,
                          const MediaProgress& progress, std::stop_token stop, const StudioRoad& studio,
                          int threads = 0);

    QCoro::Task<> start() override;
    QCoro::Task<double> stop() override;
    void setPaused(bool paused) override;
    QCoro::Task<double> elapsed() override;
    void setCameraCorner(const QString& corner) override;
    void focus(std::optional<QPointF> point, double zoom, bool automatic) override;
    void setOnFailure(std::function<void(const QString&)> onFailure) override;
    void setOnCameraPicture(std::function<void(const QImage&)> onPicture) override
    {
        m_onCameraPicture = std::move(onPicture);
    }

    QSize writerSize() const { return m_writerSize; }
    QSize streamSize() const { return m_streamSize; }
    bool cursorEmbedded() const { return m_cursorEmbedded; }
    bool activityFocus() const { return m_activityFocus; }
    bool monitorsPointer() const { return m_pointerMonitor != nullptr; }
    RecordingWriter& writer() { return *m_writer; }

private:
    struct Shared;
    struct StopState;

    // Runs `job` on the worker and waits for it; rethrows what it threw.
    QCoro::Task<> onWorker(std::function<void()> job);
    // What every stream is opened with: the take's clock and the report of its own end.
    struct StreamHooks {
        std::function<qint64()> clock;
        std::function<void(const QString&)> ended;
    };
    StreamHooks streamHooks() const;
    void openDevices();
    void openScreen();
    // Closes the pictures' streams (the screen first, then the camera), then the sound's:
    // nothing feeds the writer afterwards.
    void closeStreams();
    void closePictureStreams();
    void configurePointerMonitor();
    bool stopBegun() const;

    RecordingCaptureConfiguration m_configuration;
    Environment m_environment;
    std::shared_ptr<Shared> m_shared;
    QSize m_writerSize;
    QSize m_streamSize;
    bool m_cursorEmbedded = true;
    bool m_activityFocus = false;
    QString m_cameraID;
    QString m_microphoneID;
    std::function<void(const QImage&)> m_onCameraPicture;
    std::unique_ptr<RecordingWriter> m_writer;
    // The take time the writer last told, in seconds.
    double m_lastElapsed = 0;
    std::unique_ptr<CaptureQueue> m_queue;
    // Touched only on the worker.
    std::vector<std::unique_ptr<CaptureStream>> m_screenStreams;
    std::vector<std::unique_ptr<CaptureStream>> m_deviceStreams;
    std::vector<std::unique_ptr<CaptureStream>> m_soundStreams;
    std::unique_ptr<RecordingStudioPointerMonitor> m_pointerMonitor;
};

} // namespace velmo
