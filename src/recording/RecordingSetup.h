#pragma once

#include "ChangeCoalescer.h"
#include "RecordingActivity.h"
#include "RecordingCaptureConfiguration.h"
#include "RecordingSources.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace velmo {

class MediaCapture;
class RecordingCameraPresenting;
class RecordingDevicePreview;
class RecordingDevicePreviewing;
class RecordingStatus;
class RecordingTake;
template <class T>
class SharedFlight;
struct CaptureDevice;

// The setup of the next take, as the "New recording" card shows it: whether the card is open,
// the screens and windows offered and the one chosen, the camera and microphone choices, and
// the live preview of those devices while the card is open on an idle take. Its failures show
// in the page's sentence. Main thread.
//
// Its operations are virtual where tests count or script them.
class RecordingSetup : public QObject {
    Q_OBJECT
public:
    // The sentence shown when capture is switched off (the isolated testing mode).
    static QString isolatedCaptureMessage();
    static QString pickedSourceDefaultTitle() { return QStringLiteral("Screen or window"); }
    // Why a take with these devices cannot start: the sentence of a camera or microphone it
    // asks for that is not connected (an empty id asks for any), none when all are there. A
    // camera-only take asks for the camera whatever its switch says.
    static std::optional<QString> missingDevice(const RecordingCaptureOptions& options, bool cameraOnly,
                                                const std::vector<CaptureDevice>& cameras,
                                                const std::vector<CaptureDevice>& microphones);
    // The card's own warnings about its devices: they belong to the card and go when it closes.
    static bool isDeviceWarning(const QString& sentence);

    struct Services {
        // False in the isolated testing mode: nothing is listed or previewed.
        bool allowsCapture = true;
        // The desktop's screens, windows and devices; none lists and offers nothing.
        std::shared_ptr<MediaCapture> capture{};
        // The camera and microphone preview; none makes one on `capture`.
        std::shared_ptr<RecordingDevicePreviewing> previewCapture{};
        // The floating camera bubble; none shows nothing.
        std::shared_ptr<RecordingCameraPresenting> cameraOverlay{};
    };

    RecordingSetup(RecordingActivity& activity, RecordingStatus& status, Services services, QObject* parent = nullptr);
    ~RecordingSetup() override;
    // The take the setup prepares: a preview runs only while it is idle.
    void attach(const RecordingTake& take) { m_take = &take; }

    // ---- The card
    virtual bool setupVisible() const { return m_setupVisible; }
    // Closing the card takes its device warning with it.
    virtual void setSetupVisible(bool visible);

    // ---- Sources: the screens and windows offered, and the choice ("camera" records the
    // camera alone).
    const RecordingSources& sources() const { return m_sources; }
    const QString& selectedSource() const { return m_sources.selected(); }
    void setSelectedSource(const QString& source);
    // Lists the screens and windows again; `requestAccess` is the user asking.
    void loadSources(bool requestAccess);
    bool sourcesLoading() const { return m_sourcesLoading.held(); }
    // The title of a source chosen outside the list (no system picker exists on X11, so it
    // stays the default there).
    const QString& pickedSourceTitle() const { return m_pickedSourceTitle; }
    // Forgets a source chosen outside the list; its title goes back to the default.
    virtual void releasePickedSource();
    // Automatic click zoom needs a take of one whole display that is still attached.
    bool automaticClickZoomAvailable() const;

    // ---- Devices: the user's choice, which the card binds; empty ids mean the default device.
    bool camera() const { return m_captureOptions.camera; }
    void setCamera(bool on);
    bool microphone() const { return m_captureOptions.microphone; }
    void setMicrophone(bool on);
    const QString& cameraID() const { return m_captureOptions.cameraID; }
    void setCameraID(const QString& id);
    const QString& microphoneID() const { return m_captureOptions.microphoneID; }
    void setMicrophoneID(const QString& id);
    std::vector<CaptureDevice> cameras() const;
    std::vector<CaptureDevice> microphones() const;
    // The devices and Studio choices the next start takes, which the card's options write.
    RecordingCaptureOptions& captureOptions() { return m_captureOptions; }
    const RecordingCaptureOptions& captureOptions() const { return m_captureOptions; }

    // ---- The live preview
    // The setup's own preview, whose level the card's meter shows; none when another preview
    // was given.
    RecordingDevicePreview* devicePreview() const { return m_devicePreview; }
    bool previewLoading() const { return m_previewLoading.held(); }
    // The card was shown: previews the choice when nothing stands against it.
    QCoro::Task<> beginSetupPreview();
    // The choice changed: previews it and shows or hides the bubble.
    virtual QCoro::Task<> configureDevices();
    // Supersedes a preview being configured and stops the preview after every stop asked for
    // before; the flight settles once the devices are free.
    virtual std::shared_ptr<SharedFlight<bool>> stopSetupPreview(bool closeBubble);

Q_SIGNALS:
    // Something above changed; once per turn of the event loop.
    void changed();

private:
    // The take works on the list and the choices it was set up with.
    friend class RecordingController;

    // The card is open on an idle take while Velmo is not quitting or changing account.
    bool previewAllowed() const;
    void setPreviewLoading(bool loading);
    bool takeIdle() const;
    // The user changed a device or the source.
    void choiceChanged();

    RecordingActivity& m_activity;
    RecordingStatus& m_status;
    const RecordingTake* m_take = nullptr;
    bool m_allowsCapture;
    std::shared_ptr<MediaCapture> m_capture;
    RecordingSources m_sources;
    // Camera and microphone are on until the user turns them off.
    RecordingCaptureOptions m_captureOptions{.microphone = true, .camera = true};
    QString m_pickedSourceTitle = pickedSourceDefaultTitle();
    bool m_setupVisible = false;

    std::shared_ptr<RecordingDevicePreviewing> m_previewCapture;
    RecordingDevicePreview* m_devicePreview = nullptr;
    std::shared_ptr<RecordingCameraPresenting> m_cameraOverlay;
    std::shared_ptr<SharedFlight<bool>> m_previewCleanup;
    quint64 m_previewGeneration = 0;
    RecordingActivity::Hold m_sourcesLoading;
    RecordingActivity::Hold m_previewLoading;
    ChangeCoalescer m_changes{this, [this] { Q_EMIT changed(); }};
};

} // namespace velmo
