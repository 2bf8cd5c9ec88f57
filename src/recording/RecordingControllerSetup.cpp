// The recording controller's setup preview and starting over: the camera and microphone tried
// out live while the setup card is open, and a running take discarded for a fresh one with the
// same configuration.
#include "RecordingController.h"

#include "RecordingAccount.h"
#include "RecordingCameraPresenting.h"
#include "RecordingDevicePreview.h"
#include "RecordingError.h"

#include "common/AsyncOutcome.h"
#include "common/SharedFlight.h"
#include "platform/MediaCapture.h"

#include <QPointer>

namespace velmo {

namespace {

// Rethrows the error to sort it by type, with startMessage() for anything that is not a known
// exception. The pointer must not be null, since rethrowing a null one is undefined.
QString errorSentence(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const RecordingError& failure) {
        return failure.errorDescription();
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return RecordingDevicePreview::startMessage();
    }
}

} // namespace

QString RecordingController::isolatedCaptureMessage()
{
    return QStringLiteral("Screen, camera, and microphone capture are disabled in this isolated preview.");
}

void RecordingController::setCamera(bool on)
{
    // Like the other setters here, this stores the choice and publishes; configureDevices() reads
    // it on its next run.
    m_captureOptions.camera = on;
    publish();
}

void RecordingController::setMicrophone(bool on)
{
    m_captureOptions.microphone = on;
    publish();
}

void RecordingController::setCameraID(const QString& id)
{
    // RecordingDevicePreview takes an empty ID as the default device, and reports a chosen device
    // that is gone as missing.
    m_captureOptions.cameraID = id;
    publish();
}

void RecordingController::setMicrophoneID(const QString& id)
{
    m_captureOptions.microphoneID = id;
    publish();
}

void RecordingController::setSelectedSource(const QString& source)
{
    m_sources.select(source);
    publish();
}

std::vector<CaptureDevice> RecordingController::cameras() const
{
    // Without a capture backend the list is empty, not an error.
    return m_capture ? m_capture->cameras() : std::vector<CaptureDevice>{};
}

std::vector<CaptureDevice> RecordingController::microphones() const
{
    return m_capture ? m_capture->microphones() : std::vector<CaptureDevice>{};
}

bool RecordingController::setupPreviewAllowed() const
{
    return m_setupVisible && m_take.isIdle() && !terminating() && !accountCleanup();
}

QCoro::Task<> RecordingController::beginSetupPreview()
{
    // Stays silent where capture is not allowed, while configureDevices() called directly sets an
    // error for it.
    if (m_allowsCapture && setupPreviewAllowed())
        co_await configureDevices();
}

QCoro::Task<> RecordingController::configureDevices()
{
    if (!m_allowsCapture) {
        setError(isolatedCaptureMessage());
        co_return;
    }
    if (!setupPreviewAllowed())
        co_return;
    // The newest request wins. If this one takes 5 and another call or a stop raises the count to
    // 6, this one finds 6 after its next wait and gives up.
    const quint64 token = ++m_setupPreviewGeneration;
    setPreviewLoading(true);
    m_error.reset();
    publish();
    // A camera chosen as the source needs the device even with the camera option off.
    const bool cameraWanted = camera() || selectedSource() == QLatin1String("camera");
    const bool microphone = m_captureOptions.microphone;
    // The choices are copied before the first wait, so a later change cannot mix into this
    // request.
    const QString cameraID = m_captureOptions.cameraID;
    const QString microphoneID = m_captureOptions.microphoneID;
    if (!cameraWanted && m_cameraOverlay)
        m_cameraOverlay->close();

    // Goes null if the controller is destroyed during a wait; current() tests it before reading
    // any member.
    QPointer<RecordingController> self(this);
    const auto current = [&] { return self && m_setupPreviewGeneration == token; };
    // A stop still under way finishes before the devices are opened again.
    if (const std::shared_ptr<SharedFlight<bool>> cleanup = m_previewCleanup) {
        co_await cleanup->wait();
        if (!self)
            co_return;
    }
    if (!current() || !m_setupVisible || terminating() || accountCleanup()) {
        // Only the current request clears the loading flag, as a newer one may have set it again
        // for itself.
        if (current())
            setPreviewLoading(false);
        co_return;
    }

    // This copy keeps the preview alive while the call below is suspended.
    const std::shared_ptr<RecordingDevicePreviewing> preview = m_previewCapture;
    const Outcome<void> configured =
        co_await awaitOutcome(preview->configure(cameraWanted, microphone, cameraID, microphoneID));
    // A replaced request drops its result, failure included, so an old error never covers a newer
    // attempt.
    if (!current())
        co_return;
    if (configured) {
        // The card may have closed or a take started while the devices opened, so permission is
        // asked again before the bubble is shown.
        if (setupPreviewAllowed() && m_cameraOverlay) {
            if (cameraWanted && preview->ready())
                m_cameraOverlay->show(preview->session());
            else
                m_cameraOverlay->close();
        }
        if (current())
            setPreviewLoading(false);
        co_return;
    }
    setError(errorSentence(configured.error()));
    // Raises the generation and clears the loading flag itself, so this request stops being the
    // current one here.
    const std::shared_ptr<SharedFlight<bool>> stopped = stopSetupPreview(true);
    co_await stopped->wait();
    if (current())
        setPreviewLoading(false);
}

std::shared_ptr<SharedFlight<bool>> RecordingController::stopSetupPreview(bool closeBubble)
{
    // Raised before anything else, so a configureDevices() still waiting gives up instead of
    // showing the bubble again.
    ++m_setupPreviewGeneration;
    setPreviewLoading(false);
    if (closeBubble && m_cameraOverlay)
        m_cameraOverlay->close();
    auto stopped = std::make_shared<SharedFlight<bool>>();
    // Stops run one after the other, in the order they were asked for.
    startDetached([](std::shared_ptr<SharedFlight<bool>> previous, std::shared_ptr<RecordingDevicePreviewing> preview,
                     std::shared_ptr<SharedFlight<bool>> stopped) -> QCoro::Task<> {
        // Null for the first stop. With stops A, B and C, B waits for A's flight and C for B's.
        // All three values are parameters, not captures, because the lambda object is gone before
        // the coroutine ends.
        if (previous)
            co_await previous->wait();
        // A failure is caught as an outcome, so the flight below still completes and later stops
        // are not left waiting. Its true means finished, not that the stop succeeded.
        co_await awaitOutcome(preview->stop());
        stopped->succeed(true);
    }(std::exchange(m_previewCleanup, stopped), m_previewCapture, stopped));
    return stopped;
}

QCoro::Task<> RecordingController::confirmRestart()
{
    // The first test matters because two empty optionals compare equal. The confirmation must
    // belong to the take that is still current; otherwise it is dismissed.
    if (m_take.restartConfirmationID() && m_take.restartConfirmationID() == m_take.recordingID() && canRestart()) {
        co_await restart();
        co_return;
    }
    m_take.dismissRestart();
}

QCoro::Task<> RecordingController::restart()
{
    if (!canRestart())
        co_return;
    // Fetched before the running take is finished; an empty function means there is nothing to
    // repeat, and the take is left alone.
    const std::function<void()> fresh = freshTake();
    if (!fresh)
        co_return;
    // Stays empty when the take has no ID, no library entry or no cloud account.
    std::optional<QString> account;
    if (const std::optional<QUuid> id = m_take.recordingID())
        if (const VelmoRecording* entry = m_library.find(*id); entry && entry->cloudAccountID)
            account = entry->cloudAccountID->toLower();
    setRestarting(true);
    m_take.updateStatus();
    QPointer<RecordingController> self(this);
    const bool finished = co_await m_take.finishTake(true, true);
    if (!self)
        co_return;
    // Written without braces and in lower case, like the take's account above, so that the two
    // compare as text.
    std::optional<QString> signedIn;
    if (const std::optional<QUuid> user = m_account.userID())
        signedIn = user->toString(QUuid::WithoutBraces).toLower();
    // Everything is checked after the wait, since finishing the take leaves time for a sign-out, a
    // change of account or a termination.
    if (finished && !terminating() && !accountCleanup() && isSignedIn() && signedIn == account) {
        setRestarting(false);
        fresh();
        setRestarting(false);
        resumeTerminationIfIdle();
        publish();
        co_return;
    }
    // The take cannot be repeated (it did not finish, or the account changed): back to the
    // setup card, without its source.
    releasePickedSource();
    if (!terminating() && !accountCleanup()) {
        setSetupVisible(true);
        // Asked afresh because setSetupVisible() has run in between.
        if (!terminating() && !accountCleanup())
            Q_EMIT m_take.finished();
    }
    setRestarting(false);
    resumeTerminationIfIdle();
    publish();
}

} // namespace velmo
