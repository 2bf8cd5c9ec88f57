/*
 * Keeps the source and device choices for the next take and runs the camera and microphone preview
 * that follows them. Setters store a choice and request a coalesced change signal, but they don't
 * touch the devices; configureDevices reads the stored choices and opens the preview. Configuring
 * and stopping share a generation counter, so a suspended call can tell that a later one has
 * replaced it. Stops are chained through m_previewCleanup, and a new configuration waits for the
 * latest of them before opening devices. Loading states are holds on the shared activity, and
 * failures go to the shared status sentence.
 */
#include "RecordingSetup.h"

#include "RecordingCameraPresenting.h"
#include "RecordingCaptureText.h"
#include "RecordingDevicePreview.h"
#include "RecordingError.h"
#include "RecordingStatus.h"
#include "RecordingTake.h"

#include "common/AsyncOutcome.h"
#include "common/SharedFlight.h"
#include "platform/MediaCapture.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace velmo {

QString RecordingSetup::isolatedCaptureMessage()
{
    return QStringLiteral("Screen, camera, and microphone capture are disabled in this isolated preview.");
}

std::optional<QString> RecordingSetup::missingDevice(const RecordingCaptureOptions& options, bool cameraOnly,
                                                     const std::vector<CaptureDevice>& cameras,
                                                     const std::vector<CaptureDevice>& microphones)
{
    // An empty id accepts any device, so it fails only on an empty list. With only "a" connected,
    // "" and "a" pass while "b" does not.
    const auto connected = [](const std::vector<CaptureDevice>& devices, const QString& id) {
        return id.isEmpty() ? !devices.empty()
                            : std::any_of(devices.begin(), devices.end(),
                                          [&](const CaptureDevice& device) { return device.id == id; });
    };
    // The camera is checked first, so when both devices are missing the camera's sentence is the
    // one returned.
    if ((options.camera || cameraOnly) && !connected(cameras, options.cameraID))
        return cameraOnly ? RecordingCaptureText::noCameraForCameraOnly : RecordingCaptureText::noCamera;
    if (options.microphone && !connected(microphones, options.microphoneID))
        return RecordingCaptureText::noMicrophone;
    return std::nullopt;
}

bool RecordingSetup::isDeviceWarning(const QString& sentence)
{
    using Device = RecordingDevicePreview::Device;
    // Matching is by the whole sentence, so a device warning that is added or reworded elsewhere
    // must also appear here, or closing the card and configuring again will leave it on the page.
    const QString warnings[] = {RecordingCaptureText::noCamera,
                                RecordingCaptureText::noMicrophone,
                                RecordingCaptureText::noCameraForCameraOnly,
                                RecordingDevicePreview::missingMessage(Device::camera),
                                RecordingDevicePreview::missingMessage(Device::microphone),
                                RecordingDevicePreview::accessMessage(Device::camera),
                                RecordingDevicePreview::accessMessage(Device::microphone),
                                RecordingDevicePreview::startMessage(),
                                isolatedCaptureMessage()};
    return std::find(std::begin(warnings), std::end(warnings), sentence) != std::end(warnings);
}

RecordingSetup::RecordingSetup(RecordingActivity& activity, RecordingStatus& status, Services services, QObject* parent)
    : QObject(parent)
    , m_activity(activity)
    , m_status(status)
    , m_allowsCapture(services.allowsCapture)
    , m_capture(std::move(services.capture))
    , m_previewCapture(std::move(services.previewCapture))
    , m_cameraOverlay(std::move(services.cameraOverlay))
{
    // The raw pointer is taken before the move and stays valid because m_previewCapture, which is
    // not reassigned after construction, owns the object. With a preview passed in,
    // m_devicePreview stays null.
    if (!m_previewCapture) {
        auto own = std::make_shared<RecordingDevicePreview>(m_capture);
        m_devicePreview = own.get();
        m_previewCapture = std::move(own);
    }
}

RecordingSetup::~RecordingSetup() = default;

bool RecordingSetup::takeIdle() const
{
    // Before attach is called there is no take, which counts as idle.
    return !m_take || m_take->isIdle();
}

void RecordingSetup::setSetupVisible(bool visible)
{
    // Hiding the card makes previewAllowed false for later calls but does not stop a preview
    // already running; that takes stopSetupPreview.
    m_setupVisible = visible;
    // A warning about the card's camera or microphone means nothing once the card is gone.
    if (!visible && m_status.error() && isDeviceWarning(*m_status.error()))
        m_status.setError(std::nullopt);
    m_changes.request();
}

void RecordingSetup::choiceChanged()
{
    // What the sentence said was about the choice before; the preview of the new one says
    // what is wrong with it, and the next start checks the rest again.
    if (m_status.error())
        m_status.setError(std::nullopt);
}

void RecordingSetup::releasePickedSource()
{
    m_pickedSourceTitle = pickedSourceDefaultTitle();
    m_changes.request();
}

void RecordingSetup::setCamera(bool on)
{
    // The comparison must come before the assignment: setting the same value again keeps the
    // current sentence, while a real change clears it wherever it came from.
    if (m_captureOptions.camera != on)
        choiceChanged();
    m_captureOptions.camera = on;
    m_changes.request();
}

void RecordingSetup::setMicrophone(bool on)
{
    if (m_captureOptions.microphone != on)
        choiceChanged();
    m_captureOptions.microphone = on;
    m_changes.request();
}

void RecordingSetup::setCameraID(const QString& id)
{
    if (m_captureOptions.cameraID != id)
        choiceChanged();
    m_captureOptions.cameraID = id;
    m_changes.request();
}

void RecordingSetup::setMicrophoneID(const QString& id)
{
    if (m_captureOptions.microphoneID != id)
        choiceChanged();
    m_captureOptions.microphoneID = id;
    m_changes.request();
}

void RecordingSetup::setSelectedSource(const QString& source)
{
    // Compared before select, which would otherwise make the old and new source equal and leave
    // the old sentence standing.
    if (m_sources.selected() != source)
        choiceChanged();
    m_sources.select(source);
    m_changes.request();
}

std::vector<CaptureDevice> RecordingSetup::cameras() const
{
    return m_capture ? m_capture->cameras() : std::vector<CaptureDevice>{};
}

std::vector<CaptureDevice> RecordingSetup::microphones() const
{
    return m_capture ? m_capture->microphones() : std::vector<CaptureDevice>{};
}

bool RecordingSetup::automaticClickZoomAvailable() const
{
    // Without a system picker, only a listed display qualifies.
    const RecordingSource* source = m_sources.find(m_sources.selected());
    // A window has no display, so it is refused here, as is a selection that is not in the list.
    if (!source || !source->display || !m_capture)
        return false;
    const std::vector<CaptureDisplay> attached = m_capture->displays();
    // The list may date from an earlier load, so the display's id is looked up among those
    // attached now; one unplugged since then no longer qualifies.
    return std::any_of(attached.begin(), attached.end(),
                       [&](const CaptureDisplay& display) { return display.id == source->display->id; });
}

void RecordingSetup::loadSources(bool requestAccess)
{
    if (!m_allowsCapture || sourcesLoading() || !takeIdle())
        return;
    // Listing is quick and done in one go; it holds a start back for as long as it runs.
    m_sourcesLoading = m_activity.hold(RecordingActivity::Kind::loadingSources);
    // Cleared before loading so that a sentence from this load survives. A load the user did not
    // ask for keeps an older sentence unless it fails itself.
    if (requestAccess)
        m_status.setError(std::nullopt);
    if (const std::optional<QString> sentence =
            m_sources.load(m_capture.get(), requestAccess, QCoreApplication::applicationPid()))
        m_status.setError(sentence);
    m_sourcesLoading.release();
    m_changes.request();
}

void RecordingSetup::setPreviewLoading(bool loading)
{
    // One hold covers overlapping configurations: a newer call finds it already held and takes it
    // over, so a replaced call must not release it.
    if (loading == m_previewLoading.held())
        return;
    if (loading)
        m_previewLoading = m_activity.hold(RecordingActivity::Kind::previewing);
    else
        m_previewLoading.release();
}

bool RecordingSetup::previewAllowed() const
{
    return m_setupVisible && takeIdle() && !m_activity.holds(RecordingActivity::Kind::terminating)
           && !m_activity.holds(RecordingActivity::Kind::accountCleanup);
}

QCoro::Task<> RecordingSetup::beginSetupPreview()
{
    // In the isolated mode this returns silently, whereas configureDevices reports the reason.
    if (m_allowsCapture && previewAllowed())
        co_await configureDevices();
}

QCoro::Task<> RecordingSetup::configureDevices()
{
    if (!m_allowsCapture) {
        m_status.setError(isolatedCaptureMessage());
        co_return;
    }
    // Returning before the generation is raised leaves any configuration already under way
    // untouched.
    if (!previewAllowed())
        co_return;
    // Marks this call as the latest. If it takes 5 and another call takes 6 while it is suspended,
    // it resumes, sees 6, and leaves the state to the newer call.
    const quint64 token = ++m_previewGeneration;
    setPreviewLoading(true);
    // The card's own warning goes with a new look at the devices; a sentence raised elsewhere
    // (a take refused or ended for want of storage) stays until the user changes a choice or
    // starts again.
    if (m_status.error() && isDeviceWarning(*m_status.error()))
        m_status.setError(std::nullopt);
    m_changes.request();
    // The camera-only source needs the camera even when its switch is off.
    const bool cameraWanted = camera() || selectedSource() == QLatin1String("camera");
    const bool microphone = m_captureOptions.microphone;
    // Copied because the setters can run while this coroutine is suspended; both attempts below
    // then use the same choice.
    const QString cameraID = m_captureOptions.cameraID;
    const QString microphoneID = m_captureOptions.microphoneID;
    if (!cameraWanted && m_cameraOverlay)
        m_cameraOverlay->close();

    QPointer<RecordingSetup> self(this);
    // The pointer is tested first because the generation can't be read once the setup is
    // destroyed.
    const auto current = [&] { return self && m_previewGeneration == token; };
    const auto quittingOrChangingAccount = [&] {
        return m_activity.holds(RecordingActivity::Kind::terminating)
               || m_activity.holds(RecordingActivity::Kind::accountCleanup);
    };
    // A stop still under way finishes before the devices are opened again.
    if (const std::shared_ptr<SharedFlight<bool>> cleanup = m_previewCleanup) {
        co_await cleanup->wait();
        if (!self)
            co_return;
    }
    // The card may have closed, or quitting begun, during the wait. Loading is released only by
    // the current call, since otherwise the hold belongs to a newer one.
    if (!current() || !m_setupVisible || quittingOrChangingAccount()) {
        if (current())
            setPreviewLoading(false);
        co_return;
    }

    // This local reference keeps the preview alive across the awaits even if the setup is
    // destroyed meanwhile.
    const std::shared_ptr<RecordingDevicePreviewing> preview = m_previewCapture;
    const Outcome<void> configured =
        co_await awaitOutcome(preview->configure(cameraWanted, microphone, cameraID, microphoneID));
    if (!current())
        co_return;
    if (configured) {
        // Permission is checked again because the await gave the card time to close or a take time
        // to start. The bubble opens only for a wanted camera whose preview is ready.
        if (previewAllowed() && m_cameraOverlay) {
            if (cameraWanted && preview->ready())
                m_cameraOverlay->show(preview->session());
            else
                m_cameraOverlay->close();
        }
        if (current())
            setPreviewLoading(false);
        co_return;
    }
    QString sentence = sentenceOf(configured.error(), RecordingDevicePreview::startMessage());
    // Camera only cannot turn the camera off: the way out is another camera or another source.
    if (selectedSource() == RecordingSources::camera
        && sentence == RecordingDevicePreview::missingMessage(RecordingDevicePreview::Device::camera))
        sentence = RecordingCaptureText::noCameraForCameraOnly;
    // Never over another page's sentence: that one was said first and still holds.
    if (!m_status.error() || isDeviceWarning(*m_status.error()))
        m_status.setError(sentence);
    using Device = RecordingDevicePreview::Device;
    // Compared after the rewording above, so the camera-only sentence has to be listed too.
    // Failures of the microphone don't match and go on to the full stop.
    const bool cameraFailed = sentence == RecordingDevicePreview::missingMessage(Device::camera)
                              || sentence == RecordingDevicePreview::accessMessage(Device::camera)
                              || sentence == RecordingCaptureText::noCameraForCameraOnly;
    if (cameraWanted && microphone && cameraFailed) {
        // The meter still measures the microphone while the card says what is wrong with the
        // camera: the preview goes on with the microphone alone.
        if (m_cameraOverlay)
            m_cameraOverlay->close();
        // A named local lives in the coroutine's frame, so the id stays valid throughout the
        // await.
        const QString anyCamera;
        const Outcome<void> microphoneOnly =
            co_await awaitOutcome(preview->configure(false, true, anyCamera, microphoneID));
        if (!current())
            co_return;
        // The camera's warning stays on the page although the preview now runs.
        if (microphoneOnly) {
            setPreviewLoading(false);
            co_return;
        }
    }
    // Nothing usable is left, so the devices are released and the bubble closed; waiting on the
    // flight lets the caller resume only after that.
    const std::shared_ptr<SharedFlight<bool>> stopped = stopSetupPreview(true);
    co_await stopped->wait();
    if (current())
        setPreviewLoading(false);
}

// Raising the generation first makes a suspended configuration return without showing the bubble
// or a failure. The loading hold is released here because that call will no longer do it.
std::shared_ptr<SharedFlight<bool>> RecordingSetup::stopSetupPreview(bool closeBubble)
{
    ++m_previewGeneration;
    setPreviewLoading(false);
    if (closeBubble && m_cameraOverlay)
        m_cameraOverlay->close();
    // The new flight replaces m_previewCleanup at once, while the task receives the one before it.
    // With stops A, B and C, C waits for B and B for A, so waiting on the latest covers them all.
    // The lambda captures nothing: its parameters are copied into the coroutine's frame, whereas
    // captures would vanish with the temporary lambda.
    auto stopped = std::make_shared<SharedFlight<bool>>();
    // Stops run one after the other, in the order they were asked for.
    startDetached([](std::shared_ptr<SharedFlight<bool>> previous, std::shared_ptr<RecordingDevicePreviewing> preview,
                     std::shared_ptr<SharedFlight<bool>> stopped) -> QCoro::Task<> {
        if (previous)
            co_await previous->wait();
        // A failed stop is caught as an outcome and dropped, so the flight still settles and those
        // waiting on it are not left hanging.
        co_await awaitOutcome(preview->stop());
        stopped->succeed(true);
    }(std::exchange(m_previewCleanup, stopped), m_previewCapture, stopped));
    return stopped;
}

} // namespace velmo

#include "moc_RecordingSetup.cpp"
