/*
 * Serves one capture interface from three sources: X11 for displays and windows, V4L2 for cameras
 * and PulseAudio for sound. Displays, windows and cameras are looked up on each call, and the
 * opening methods pass the request on and return the source's stream. The options fixed at
 * construction say where to look and may replace the access answers. What changes later is the
 * function naming the excluded windows, which display streams share under a mutex.
 */
#include "LinuxMediaCapture.h"

#include "PulseAudioCapture.h"
#include "SyntheticCamera.h"
#include "X11CaptureSources.h"
#include "X11CompositeCapture.h"

#include <mutex>

namespace velmo {

namespace {

class LinuxMediaCapture final : public MediaCapture {
public:
    explicit LinuxMediaCapture(LinuxMediaCaptureOptions options)
        : m_options(std::move(options))
        , m_sound(m_options.soundServer)
        , m_excluded(std::make_shared<Excluded>())
    {}

    bool screenAccess() const override
    {
        // A hook's answer is final, even when it is false, and the X server is then not contacted.
        // Without a hook, access means that a connection can be opened.
        if (m_options.screenAccess)
            return m_options.screenAccess();
        return x11::CaptureConnection(m_options.display).get() != nullptr;
    }

    std::vector<CaptureDisplay> displays() const override
    {
        return x11::captureDisplays(x11::CaptureConnection(m_options.display));
    }

    std::vector<CaptureWindow> windows() const override
    {
        return x11::captureWindows(x11::CaptureConnection(m_options.display));
    }

    bool cameraAccess() const override
    {
        return m_options.cameraAccess ? m_options.cameraAccess() : v4l2::cameraAccess(m_options.cameras);
    }

    bool microphoneAccess() const override
    {
        return m_options.microphoneAccess ? m_options.microphoneAccess() : m_sound.reachable();
    }

    std::vector<CaptureDevice> cameras() const override
    {
        std::vector<CaptureDevice> devices;
        for (const v4l2::CameraNode& node : v4l2::cameraNodes(m_options.cameras))
            devices.push_back(node.device);
        // Added last, so defaultCamera picks it only when there is no real camera.
        if (m_options.syntheticCamera)
            devices.push_back(v4l2::syntheticCamera());
        return devices;
    }

    std::vector<CaptureDevice> microphones() const override { return m_sound.microphones(); }

    // V4L2 has no default camera: the first node stands for it, as desktop programs do.
    std::optional<CaptureDevice> defaultCamera() const override
    {
        const std::vector<CaptureDevice> all = cameras();
        return all.empty() ? std::nullopt : std::optional(all.front());
    }

    std::optional<CaptureDevice> defaultMicrophone() const override { return m_sound.defaultMicrophone(); }

    void setExcludedWindows(std::function<std::vector<quint64>()> excluded) override
    {
        // Display streams may be reading the function while it is replaced. An empty function
        // means that nothing is excluded.
        std::lock_guard lock(m_excluded->mutex);
        m_excluded->windows = std::move(excluded);
    }

    std::vector<quint64> excludedWindows() const override
    {
        // The function runs with the mutex held, so it must not call excludedWindows or
        // setExcludedWindows itself: the mutex is not recursive and the call would never return.
        std::lock_guard lock(m_excluded->mutex);
        return m_excluded->windows ? m_excluded->windows() : std::vector<quint64>{};
    }

    std::unique_ptr<CaptureStream> display(const QString& displayID, VideoStreamRequest request) override
    {
        // The display is looked up again because the capture needs its frame as it is now, not as
        // it was when the caller listed it.
        for (const CaptureDisplay& display : displays())
            if (display.id == displayID)
                return x11::openDisplayCapture(
                    m_options.display, display.frame,
                    // Read under the lock for every picture: the set may change during a take.
                    [excluded = m_excluded] {
                        std::lock_guard lock(excluded->mutex);
                        return excluded->windows ? excluded->windows() : std::vector<quint64>{};
                    },
                    std::move(request));
        // Reached when no display has this ID, for instance because it was unplugged after the
        // caller listed it.
        throw MediaCaptureError("The display is no longer connected.");
    }

    std::unique_ptr<CaptureStream> window(quint64 windowID, VideoStreamRequest request) override
    {
        return x11::openWindowCapture(m_options.display, windowID, std::move(request));
    }

    std::unique_ptr<CaptureStream> camera(const QString& deviceID, VideoStreamRequest request) override
    {
        // The synthetic camera's ID counts only while the option is on; otherwise it goes to
        // openCamera like any other.
        if (m_options.syntheticCamera && deviceID == v4l2::syntheticCamera().id)
            return v4l2::openSyntheticCamera(std::move(request), m_options.cameraPictures);
        return v4l2::openCamera(m_options.cameras, deviceID, std::move(request), m_options.cameraPictures);
    }

    std::unique_ptr<CaptureStream> microphone(const QString& deviceID, AudioStreamRequest request) override
    {
        return m_sound.record(deviceID.toUtf8(), QStringLiteral("microphone"), std::move(request));
    }

    // PulseAudio mixes every program's playback into the monitor before anyone reads it, so
    // Velmo's own sounds cannot be taken out here.
    std::unique_ptr<CaptureStream> systemAudio(AudioStreamRequest request) override
    {
        return m_sound.record(pulse::PulseAudioCapture::systemSound, QStringLiteral("system sound"),
                              std::move(request));
    }

private:
    // Held by shared_ptr and captured by the display callback in place of the capture object, so a
    // stream that outlives that object still reads valid state.
    struct Excluded {
        std::mutex mutex;
        std::function<std::vector<quint64>()> windows;
    };

    // Must stay before m_sound, which is built from its soundServer; the constructor's parameter
    // has been moved from by then.
    LinuxMediaCaptureOptions m_options;
    pulse::PulseAudioCapture m_sound;
    std::shared_ptr<Excluded> m_excluded;
};

} // namespace

std::shared_ptr<MediaCapture> makeLinuxMediaCapture(LinuxMediaCaptureOptions options)
{
    return std::make_shared<LinuxMediaCapture>(std::move(options));
}

// Leaves the display and sound server empty, so the environment decides, and sets no access hooks.
// Whether the synthetic camera is offered is settled here, once for the object's life.
std::shared_ptr<MediaCapture> makeDesktopMediaCapture(CameraPictureDecoders cameraPictures)
{
    LinuxMediaCaptureOptions options;
    options.cameraPictures = std::move(cameraPictures);
    options.syntheticCamera = v4l2::syntheticCameraRequested();
    return makeLinuxMediaCapture(std::move(options));
}

} // namespace velmo
