#pragma once

#include "recording/RecordingCameraFeed.h"
#include "platform/MediaCapture.h"
#include "recording/RecordingDevicePreviewing.h"

#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

namespace velmo {


// The live camera and microphone of the recording setup, before a take starts: the chosen
// camera's picture for the camera bubble and the microphone's level for the setup card. It
// has streams of its own, apart from the take's; cameras are exclusive on Linux, so the
// controller stops it before a take opens the camera.
//
// Streams are opened and closed on a serial queue of its own, never on the main thread (a
// camera can take a while to open or to let go). Every request carries a generation: after
// each wait the request checks that no newer configure or stop has begun, and an outdated one
// ends quietly. Main thread.
class RecordingDevicePreview final : public QObject, public RecordingDevicePreviewing {
    Q_OBJECT
public:
    enum class Device { camera, microphone };

    // The sentences a configuration fails with.
    static QString accessMessage(Device device);
    static QString missingMessage(Device device);
    static QString startMessage();

    struct Options {
        // Whether the device may be used; by default whether the capture can open that kind
        // of device (the node opens, the sound server answers), asked on the queue.
        std::function<QCoro::Task<bool>(Device)> requestAccess{};
        // Seconds on a monotonic clock, for the meter's pace.
        std::function<double()> now{};
    };

    explicit RecordingDevicePreview(std::shared_ptr<MediaCapture> capture, QObject* parent = nullptr);
    RecordingDevicePreview(std::shared_ptr<MediaCapture> capture, Options options, QObject* parent = nullptr);
    // Waits for the queue and closes the streams.
    ~RecordingDevicePreview() override;

    RecordingCameraFeed& session() override { return m_feed; }
    bool ready() const override { return m_ready; }
    // 0 (silence) to 1.
    double level() const { return m_level; }

    QCoro::Task<> configure(bool camera, bool microphone, QString cameraID, QString microphoneID) override;
    QCoro::Task<> stop() override;

    // The devices the setup card offers, in the capture's order.
    std::vector<CaptureDevice> cameras() const;
    std::vector<CaptureDevice> microphones() const;

Q_SIGNALS:
    void levelChanged(double level);
    void readyChanged(bool ready);

private:
    struct Configuration {
        bool camera = false;
        bool microphone = false;
        QString cameraID{};
        QString microphoneID{};
        bool operator==(const Configuration&) const = default;
    };
    struct Session;

    void setReady(bool ready);
    void setLevel(double level);
    QCoro::Task<bool> defaultAccess(Device device);
    // The device with that id, else the default one.
    std::optional<CaptureDevice> device(Device kind, const QString& id) const;
    // Applies a choice; the sentence of its failure, if any.
    QCoro::Task<std::optional<QString>> apply(bool camera, bool microphone, QString cameraID, QString microphoneID);

    std::shared_ptr<MediaCapture> m_capture;
    std::function<QCoro::Task<bool>(Device)> m_requestAccess;
    std::function<double()> m_now;
    RecordingCameraFeed m_feed;
    double m_level = 0;
    bool m_ready = false;
    quint64 m_generation = 0;
    std::optional<Configuration> m_configuration;
    std::shared_ptr<Session> m_session;
    // A start was queued since the last stop that settled; until then a stop closes nothing.
    bool m_mayHoldDevices = false;
    // Declared last: destroyed first, once every queued job has run.
    QThreadPool m_queue;
};

} // namespace velmo
