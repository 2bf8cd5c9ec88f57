/*
 * Builds the recording feature's parts, passes each the others it needs, and runs the operations
 * that cross several of them: starting over, changing account, leaving the page and quitting.
 * These operations are coroutines, so several check a QPointer after a wait before touching the
 * controller again. They also coordinate through holds on the shared RecordingActivity, which gate
 * new starts and delay a quit. A waiting quit resumes through resumeTerminationIfIdle(), which is
 * called when a hold is released, when the media jobs run dry and at the end of a restart.
 */
#include "RecordingController.h"
#include "RecordingControllerHosts.h"

#include "RecordingAccount.h"
#include "RecordingCameraPresenting.h"
#include "RecordingCaptureText.h"
#include "RecordingError.h"
#include "RecordingMediaCall.h"
#include "RecordingMediaServices.h"

#include "common/AsyncOutcome.h"
#include "common/SharedFlight.h"
#include "media/MediaJobs.h"
#include "platform/Clock.h"
#include "platform/FileRevealer.h"
#include "platform/FileSystem.h"
#include "platform/FsProbe.h"
#include "platform/MediaCapture.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QPointer>

#include <algorithm>

namespace velmo {

namespace {

using EngineFactory =
    std::function<std::unique_ptr<RecordingEngine>(const RecordingCaptureConfiguration&, const QString&)>;

// Without an engine to record with, a start says to choose a source, as with no source at all.
EngineFactory engineFactoryOrRefusal(EngineFactory factory)
{
    if (factory)
        return factory;
    // The refusal comes when a take asks for its engine, not when the controller is made.
    // RecordingTake can therefore call its factory without testing it for empty.
    return [](const RecordingCaptureConfiguration&, const QString&) -> std::unique_ptr<RecordingEngine> {
        throw RecordingError(RecordingCaptureText::selectSource);
    };
}

// The page's player plays through the media services' engines; without them nothing plays.
RecordingPlayer::EngineMaker playerEngines(RecordingMediaServices* media)
{
    if (!media)
        return {};
    // The maker keeps the bare pointer, so the media services must live as long as `m_player` may
    // ask for an engine.
    return [media](RecordingPlayerEngine::Events events) { return media->makePlayer(std::move(events)); };
}

} // namespace

RecordingController::RecordingController(const QString& directory, RecordingAccount& account, bool allowsCapture,
                                         QObject* parent)
    : RecordingController(directory, account, allowsCapture, Services{}, parent)
{}

// Members are initialized in the order the header declares them, and this list relies on it:
// `m_ownMediaJobs` comes before `m_mediaJobs`, which may point to it, `m_activity` and `m_status`
// before the parts that refer to them, and each host before its part. Moving a declaration in the
// header can hand a part a reference to something not yet constructed.
RecordingController::RecordingController(const QString& directory, RecordingAccount& account, bool allowsCapture,
                                         Services services, QObject* parent)
    : QObject(parent)
    , m_account(account)
    , m_allowsCapture(allowsCapture)
    , m_fs(services.fs ? *services.fs : FsProbe::real())
    , m_files(services.files ? *services.files : FileSystem::real())
    , m_scheduler(services.scheduler ? *services.scheduler : Scheduler::main())
    , m_capture(std::move(services.capture))
    , m_ownMediaJobs(services.mediaJobs ? nullptr : std::make_unique<MediaJobs>())
    , m_mediaJobs(services.mediaJobs ? services.mediaJobs : m_ownMediaJobs.get())
    , m_media(services.media)
    , m_player(playerEngines(services.media))
    , m_library(directory, m_files, services.clock ? *services.clock : Clock::system())
    , m_lastEmail(account.email())
    , m_cameraOverlay(std::move(services.cameraOverlay))
    , m_setup(m_activity, m_status,
              {.allowsCapture = allowsCapture,
               .capture = m_capture,
               .previewCapture = std::move(services.previewCapture),
               .cameraOverlay = m_cameraOverlay})
    , m_publication(m_activity, std::move(services.publisher))
    , m_cloudLibrary(account, std::move(services.cloudService))
    , m_studio(m_library, m_activity, m_scheduler)
    , m_takeHost(std::make_unique<TakeHost>(*this))
    , m_take(*m_takeHost,
             {.activity = m_activity,
              .library = m_library,
              .publication = m_publication,
              .account = account,
              .sources = m_setup.m_sources,
              .options = m_setup.m_captureOptions},
             {.scheduler = m_scheduler,
              .files = m_files,
              .fs = m_fs,
              .clock = services.clock ? *services.clock : Clock::system(),
              .capture = m_capture,
              .engineFactory = engineFactoryOrRefusal(std::move(services.engineFactory)),
              .cameraOverlay = m_cameraOverlay,
              .willRemoveFiles = [this](const QUuid& id) { m_mediaJobs->cancel(id); }})
    , m_reviewHost(std::make_unique<ReviewHost>(*this))
    , m_review(*m_reviewHost,
               {.library = m_library,
                .cloud = m_cloudLibrary,
                .player = m_player,
                .status = m_status,
                .publication = m_publication,
                .studio = m_studio,
                .take = m_take,
                .account = account},
               {.files = m_files, .jobs = *m_mediaJobs, .revealer = services.revealer})
{
    m_movieDuration = std::move(services.movieDuration);
    m_renderStudio = std::move(services.renderStudio);
    // The setup and the take need each other. The take is built on the setup's sources and
    // options, so the setup is constructed first and learns of the take only here.
    m_setup.attach(m_take);
    m_cloudLibrary.attachThumbnails(m_media, *m_mediaJobs, directory);
    m_studioHost = std::make_unique<StudioHost>(*this);
    m_publicationHost = std::make_unique<PublicationHost>(*this);
    m_studio.attach(*m_studioHost, m_files, std::move(services.studioProjects));
    m_publication.attach(*m_publicationHost);
    // A quit waiting for work goes on once the last of it lets go; the notch follows what
    // publishing shows of a finishing take.
    connect(&m_activity, &RecordingActivity::released, this, &RecordingController::resumeTerminationIfIdle);
    // The last media job to end may be what a quit waits for.
    connect(m_mediaJobs, &MediaJobs::idle, this, &RecordingController::resumeTerminationIfIdle);
    connect(&m_publication, &RecordingPublication::statusChanged, &m_take, &RecordingTake::updateStatus);
    m_studio.onDraftFailed = [this](const QString& sentence) { m_status.setError(sentence); };
    // A take writes its library entry as it starts and as it ends: the local takes' views
    // redraw when a take leaves idle or comes back to it (not on every tick of its clock).
    connect(&m_take, &RecordingTake::statusChanged, this, [this, wasIdle = m_take.isIdle()]() mutable {
        // `wasIdle` lives in the lambda between signals. A start turns it from true to false and
        // redraws once, the ticks that follow compare false with false and return, and the end of
        // the take redraws once more.
        if (m_take.isIdle() == wasIdle)
            return;
        wasIdle = m_take.isIdle();
        m_review.takesChanged();
    });
}

RecordingController::~RecordingController()
{
    // The parts let go of what they hold as they go; nobody is told any more.
    m_activity.blockSignals(true);
    // Members are destroyed in reverse order of declaration, so the controller's own holds go
    // first and `m_take` goes before `m_activity`. A signal sent on the way could still run
    // resumeTerminationIfIdle(), which reads `m_take` and the other parts.
    m_publication.blockSignals(true);
}

std::unique_ptr<RecordingController> RecordingController::make(const QString& directory, RecordingAccount& account,
                                                               bool allowsCapture, Services services)
{
    // Construction alone reads no takes. A controller made without this function needs its own
    // call to loadAtStart(), which also installs the library's callbacks.
    auto made = std::make_unique<RecordingController>(directory, account, allowsCapture, std::move(services));
    made->loadAtStart();
    return made;
}

void RecordingController::loadAtStart()
{
    // The callbacks are set before the library loads, so that they already apply to what loading
    // does. When a take's files are about to go, its media jobs are cancelled and the open preview
    // is closed, whichever recording it shows.
    m_library.willRemoveFiles = [this](const QUuid& id) {
        m_mediaJobs->cancel(id);
        closePreview();
    };
    // The user is looked up at each call, so the answer follows the account signed in at that
    // moment, not the one at start-up.
    m_library.isPending = [this](const VelmoRecording& entry) {
        return RecordingLibrary::belongsTo(entry, m_account.userID());
    };
    m_library.probeMovie = m_movieDuration;
    m_library.loadAtStart();
    if (m_library.error)
        m_status.setError(m_library.error);
}

void RecordingController::setRestarting(bool restarting)
{
    // Asking for the state already in force does nothing, so callers may release a restart twice
    // without harm.
    if (restarting == m_restarting.held())
        return;
    if (restarting)
        m_restarting = m_activity.hold(RecordingActivity::Kind::restarting);
    else
        m_restarting.release();
}

// ---- gates ----

bool RecordingController::canStart() const
{
    return m_allowsCapture && m_take.isIdle() && !m_activity.blocksStart() && !m_take.startPending();
}

bool RecordingController::hasPendingOperation() const
{
    // Every media job counts here, whatever its kind. The `terminating` hold must not itself make
    // holdsQuit() true, or a quit would wait for its own hold.
    return !m_take.isIdle() || m_activity.holdsQuit() || m_mediaJobs->count() > 0;
}

bool RecordingController::isSignedIn() const
{
    return m_account.isSignedIn();
}

// ---- the Studio session ----

bool RecordingController::StudioHost::isPending(const QUuid& id) const
{
    const VelmoRecording* entry = m_controller.m_library.find(id);
    // A take no longer in the library is not pending, nor is one that belongs to another account.
    return entry && RecordingLibrary::belongsTo(*entry, m_controller.m_account.userID());
}

void RecordingController::StudioHost::cancelRender()
{
    if (const std::optional<QUuid> id = m_controller.m_studio.editingID())
        m_controller.mediaJobs().cancel(*id, MediaJobKind::studioExport);
}

QCoro::Task<> RecordingController::StudioHost::render(std::shared_ptr<const StudioDraft> project, QString destination,
                                                      std::function<void(double)> progress)
{
    // An injected renderer takes over completely: no media job is made for it, so neither
    // cancelRender() nor hasPendingOperation() reaches it through the media jobs.
    if (m_controller.m_renderStudio) {
        co_await m_controller.m_renderStudio(std::move(project), std::move(destination), std::move(progress));
        co_return;
    }
    // The Studio export of the media services, as a media job of the take being edited, which
    // closing the preview cancels.
    RecordingMediaServices* media = m_controller.m_media;
    const std::optional<QUuid> id = m_controller.m_studio.editingID();
    if (!media || !id)
        throw RecordingError(RecordingStudioText::noVideo());
    // The coroutine and the job's callback share this flight, so the outcome has somewhere to go
    // even if one of them ends first. The project's text and folder are copied out beforehand, and
    // the job works on those copies instead of the draft.
    auto rendered = std::make_shared<SharedFlight<MediaOutcome<void>>>();
    const QByteArray text = project->projectText();
    const QString folder = project->directory();
    const MediaJob* job = startMediaCall<void>(
        m_controller.mediaJobs(), *id, MediaJobKind::studioExport,
        [media, text, folder, destination](std::stop_token stop, const MediaProgress& report) {
            return media->exportStudioProject(text, folder, destination, std::move(stop), report);
        },
        [rendered](MediaOutcome<void> outcome) { rendered->succeed(std::move(outcome)); }, std::move(progress));
    // No job means none was accepted, so the callback cannot be counted on to settle the flight.
    // Throwing here avoids a wait that might never end.
    if (!job)
        throw MediaJob::Cancelled();
    co_await rendered->wait();
    const MediaOutcome<void>& outcome = rendered->value();
    // Cancellation is tested before failure, so that a stopped render reaches the caller as
    // Cancelled and not as an error sentence. A failure without a sentence of its own gets the
    // general one.
    if (outcome.cancelled)
        throw MediaJob::Cancelled();
    if (!outcome)
        throw RecordingError(outcome.error.isEmpty() ? RecordingStudioText::noVideo() : outcome.error);
}

// ---- the take ----

QCoro::Task<std::optional<RecordingSource>> RecordingController::pickSource()
{
    // The `co_return` below is never reached, but it makes this function a coroutine. The error is
    // therefore stored in the task and thrown where the caller awaits it, not at the call.
    throw RecordingError(RecordingCaptureText::selectSource);
    co_return std::nullopt;
}

std::function<void()> RecordingController::freshTake() const
{
    const std::optional<RecordingCaptureConfiguration>& configuration = m_take.activeConfiguration();
    if (!configuration)
        return {};
    // Starting over records exactly what the replaced take recorded.
    return
        [self = QPointer<RecordingController>(const_cast<RecordingController*>(this)), configuration = *configuration] {
            if (self)
                self->m_take.prepareRecording(false, configuration);
        };
}

// ---- starting over ----

QCoro::Task<> RecordingController::confirmRestart()
{
    // The confirmation counts only for the take it was asked about: if take A was asked about and
    // take B now runs, the question is just dismissed. The first test keeps two empty ids from
    // passing as a match.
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
    // Taken before finishTake(), while the running take still has its configuration. The account
    // is read from the library entry now for the same reason: the entry may be gone afterwards.
    const std::function<void()> fresh = freshTake();
    if (!fresh)
        co_return;
    std::optional<QString> account;
    if (const std::optional<QUuid> id = m_take.recordingID())
        if (const VelmoRecording* entry = m_library.find(*id); entry && entry->cloudAccountID)
            account = entry->cloudAccountID->toLower();
    setRestarting(true);
    m_take.updateStatus();
    QPointer<RecordingController> self(this);
    const auto quittingOrChangingAccount = [this] {
        return m_activity.holds(RecordingActivity::Kind::terminating)
               || m_activity.holds(RecordingActivity::Kind::accountCleanup);
    };
    const bool finished = co_await m_take.finishTake(true, true);
    if (!self)
        co_return;
    std::optional<QString> signedIn;
    if (const std::optional<QUuid> user = m_account.userID())
        signedIn = user->toString(QUuid::WithoutBraces).toLower();
    // Both ids are in lower case, so spelling cannot make one account look like two. A take
    // without an account leaves `account` empty, which never equals a signed-in user's id, so it
    // is not repeated.
    if (finished && !quittingOrChangingAccount() && m_account.isSignedIn() && signedIn == account) {
        // The restart's hold is dropped before the fresh take is prepared, since an activity that
        // blocks starts would stand in its way too.
        setRestarting(false);
        fresh();
        setRestarting(false);
        resumeTerminationIfIdle();
        publish();
        co_return;
    }
    // The take cannot be repeated (it did not finish, or the account changed): back to the
    // setup card, without its source.
    m_setup.releasePickedSource();
    if (!quittingOrChangingAccount()) {
        m_setup.setSetupVisible(true);
        // Asked again because showing the setup card may set off other work; a quit or account
        // change begun meanwhile suppresses the signal.
        if (!quittingOrChangingAccount())
            Q_EMIT m_take.finished();
    }
    setRestarting(false);
    resumeTerminationIfIdle();
    publish();
}

// ---- account ----

void RecordingController::accountChanged(const std::optional<QString>& email)
{
    if (email == m_lastEmail)
        return;
    m_lastEmail = email;
    // The cards' pictures on their way go with the old account's library.
    m_cloudLibrary.accountChanged();
    closePreview();
    m_publication.forgetLastShare();
    m_setup.setSetupVisible(false);
    // A later change keeps the clean-up held until its own ends.
    m_accountCleanup = m_activity.hold(RecordingActivity::Kind::accountCleanup);
    // The generation is read after the cloud library has taken in this change, so it identifies
    // this change. The preview is told to stop at once; only the waiting is left to the coroutine.
    startDetached(settleAccountChange(m_cloudLibrary.generation(), m_setup.stopSetupPreview(true)));
}

QCoro::Task<> RecordingController::settleAccountChange(int generation,
                                                       std::shared_ptr<SharedFlight<bool>> previewStopped)
{
    // The preview lets go of the devices first; then the take of the account that left is
    // kept.
    QPointer<RecordingController> self(this);
    co_await previewStopped->wait();
    if (!self)
        co_return;
    co_await stop(false);
    // If this change saw generation 4 and another has since moved it to 5, the hold is left alone
    // and the later change's coroutine releases it.
    if (self && m_cloudLibrary.generation() == generation)
        m_accountCleanup.release();
}

// ---- the page ----

void RecordingController::leavePage()
{
    flushStudioDraft();
    // The Studio editor finds its draft and player as it left them.
    if (m_studio.editingID())
        m_player.pause();
    else
        closePreview();
    if (m_take.isIdle())
        m_setup.setSetupVisible(false);
    // Asked a second time, so a take that began while the setup card was closing keeps its source
    // and devices.
    if (m_take.isIdle()) {
        m_setup.releasePickedSource();
        m_setup.stopSetupPreview(true);
    }
}

void RecordingController::closePreview()
{
    // The order matters. The draft is written and the render cancelled while the Studio session
    // still knows which take it edits, and the player closes before the cloud library removes the
    // fetched file it may be playing.
    flushStudioDraft();
    // A save still rendering stops; its outcome is no longer wanted.
    if (const std::optional<QUuid> editing = m_studio.editingID(); editing && m_studio.rendering())
        m_mediaJobs->cancel(*editing, MediaJobKind::studioExport);
    m_review.stopWatching();
    m_player.close();
    m_cloudLibrary.closePreview();
    m_studio.close();
    publish();
}

// ---- quitting ----

QCoro::Task<> RecordingController::finishForTermination()
{
    QPointer<RecordingController> self(this);
    // A repeated call keeps the hold already taken. It is never released here, so starts stay
    // blocked once quitting has begun.
    if (!m_terminating.held())
        m_terminating = m_activity.hold(RecordingActivity::Kind::terminating);
    m_setup.setSetupVisible(false);
    closePreview();
    const std::shared_ptr<SharedFlight<bool>> previewStopped = m_setup.stopSetupPreview(true);
    co_await previewStopped->wait();
    if (!self)
        co_return;
    co_await stop(false);
    if (!self)
        co_return;
    m_setup.releasePickedSource();
    // Nothing suspends between the check and the wait, so on the main thread the signal cannot
    // slip by unseen. With nothing pending the wait is skipped, as no signal might come.
    if (hasPendingOperation())
        co_await qCoro(this, &RecordingController::terminationMayProceed);
    if (!self)
        co_return;
    // Whatever the wait left (a job cancelled late, one asked for meanwhile) ends here; no
    // later job starts.
    m_mediaJobs->shutdown();
}

void RecordingController::quitNow()
{
    // Returns without waiting. As the stopped work lets go, resumeTerminationIfIdle() wakes a
    // finishForTermination() that is waiting.
    m_publication.stopForQuit();
    if (const std::optional<QUuid> editing = m_studio.editingID(); editing && m_studio.rendering())
        m_mediaJobs->cancel(*editing, MediaJobKind::studioExport);
}

void RecordingController::resumeTerminationIfIdle()
{
    // Outside a quit this does nothing, so any part may call it whenever work ends.
    if (m_activity.holds(RecordingActivity::Kind::terminating) && !hasPendingOperation())
        Q_EMIT terminationMayProceed();
}

} // namespace velmo

#include "moc_RecordingController.cpp"
