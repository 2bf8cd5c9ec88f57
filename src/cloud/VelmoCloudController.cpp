/*
 * Holds the signed-in session and this computer's sync state, and turns them into the flags and
 * the one status sentence that are shown. Construction loads both; start() then repeats a check
 * that syncs, connects or does nothing. Backend work takes its access token from token(), which
 * renews an expiring one through a flight that concurrent callers share. Coroutines that touch
 * members after a wait first test a QPointer, since the controller may be gone by then. The
 * helpers at the end check snapshots away from the main thread and record each agreement in the
 * sync state.
 */
#include "VelmoCloudController.h"

#include "CloudSnapshotMapping.h"
#include "VelmoCloudBackendClient.h"
#include "VelmoCloudError.h"
#include "VelmoCloudKeychain.h"
#include "VelmoCloudServing.h"
#include "VelmoCloudSessionStorage.h"

#include "common/AsyncOutcome.h"
#include "common/OffMainThread.h"
#include "common/UuidText.h"
#include "oauth/GoogleCalendarKeychain.h"
#include "oauth/OAuthError.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/linux/LibsecretSecretStore.h"
#include "store/AppStore.h"

#include <QPointer>

namespace velmo {

namespace {

using Code = VelmoCloudError::Code;

[[noreturn]] void cloudFailure(Code code)
{
    throw VelmoCloudError(code);
}

// A browser sign-in the user ended: the controller's own cancellation, or the loopback
// listener's.
bool isCancellation(const std::exception_ptr& error)
{
    // Rethrowing is the way to learn the type behind an exception_ptr. Whatever is not an
    // OAuthError counts as a real failure.
    try {
        std::rethrow_exception(error);
    } catch (const OAuthError& signIn) {
        return signIn.code() == OAuthError::Code::cancelled;
    } catch (...) {
        return false;
    }
}

} // namespace

QString VelmoCloudController::message(Status status)
{
    switch (status) {
    case Status::signInPrompt: return QStringLiteral("Sign in to keep tasks and notes in your cloud.");
    case Status::connectingAtStart:
        return QStringLiteral("Changes are saved on this computer. Connecting to your cloud…");
    case Status::finishInBrowser:
        return QStringLiteral("Finish signing in in your browser. Velmo will connect automatically.");
    case Status::signInCancelled: return QStringLiteral("Sign-in cancelled. Your work stays on this computer.");
    case Status::signedInReady: return QStringLiteral("Signed in. Sync is ready.");
    case Status::signedInConnecting: return QStringLiteral("Signed in. Connecting your tasks and notes…");
    case Status::signedInPaused: return QStringLiteral("Signed in. Sync is paused for this computer.");
    case Status::synced: return QStringLiteral("Synced. Your changes are also saved on this computer.");
    case Status::signedOut: return QStringLiteral("Signed out. This computer’s standalone workspace is restored.");
    case Status::calendarNotConnected:
        return QStringLiteral("Connect Google Calendar in Velmo’s Calendar section first.");
    }
    // Reached only by a value outside the enumeration. The switch has no default, which lets the
    // compiler warn about a status without a sentence.
    return {};
}

QString VelmoCloudController::calendarSharedMessage(const QString& websiteHost)
{
    return QStringLiteral("Google Calendar is connected to your cloud. Open Calendar at ") + websiteHost
           + QStringLiteral(" to see and edit it.");
}

// Members are initialised in the order the class declares them, so m_clock is ready when m_folder
// takes it. The two browser callbacks may stay empty and are tested before they are called.
VelmoCloudController::VelmoCloudController(AppStore& store, bool allowConnection, Dependencies dependencies,
                                           QObject* parent)
    : QObject(parent)
    , m_allowsAvailabilityCheck(allowConnection)
    , m_status(message(Status::signInPrompt))
    , m_store(store)
    , m_clock(dependencies.clock ? *dependencies.clock : Clock::system())
    , m_scheduler(dependencies.scheduler ? *dependencies.scheduler : Scheduler::main())
    , m_configuration(dependencies.configuration ? std::move(dependencies.configuration)
                                                 : [] { return VelmoCloudConfiguration::bundled(); })
    , m_browserSignIn(std::move(dependencies.browserSignIn))
    , m_cancelBrowserSignIn(std::move(dependencies.cancelBrowserSignIn))
    , m_website(dependencies.website ? std::move(dependencies.website)
                                     : [] { return VelmoCloudConfiguration::website(); })
    , m_service(std::move(dependencies.service))
    , m_vault(std::move(dependencies.vault))
    , m_calendarVault(std::move(dependencies.calendarVault))
    , m_folder(store.files().directory(), m_clock, dependencies.files ? *dependencies.files : FileSystem::real())
{
    // A service that was handed in is kept even when connections are not allowed.
    if (!m_service && allowConnection) {
        if (const std::optional<VelmoCloudConfiguration> configuration = m_configuration())
            m_service = std::make_shared<VelmoCloudBackendClient>(*configuration, m_clock, m_scheduler);
    }
    if (!m_service) {
        // Nothing is read from disk or the keyring for a cloud that cannot be reached.
        m_status = VelmoCloudError::message(Code::configuration);
        // m_vault may still be null after this return, so code that uses it must first be guarded
        // by configured(), as signInInBrowser() is.
        return;
    }
    if (!m_vault)
        m_vault = std::make_shared<VelmoCloudKeychain>(secrets());
    // Changes are only counted. A checkpoint remembers the count and changedSince() compares it:
    // one taken at 7 is out of date once an edit makes it 8.
    const auto changed = [this] { ++m_storeChanges; };
    // What the cloud snapshot holds: the tasks and their timer and pins, the history, the
    // notes, the recently deleted items and the settings.
    for (const auto signal : {&TaskStore::changed, &TaskStore::pinnedIDChanged, &TaskStore::secondPinnedIDChanged,
                              &TaskStore::activeIDChanged, &TaskStore::isRunningChanged})
        QObject::connect(&m_store.tasks(), signal, this, changed);
    QObject::connect(&m_store.history(), &HistoryStore::changed, this, changed);
    QObject::connect(&m_store.notes(), &NoteStore::changed, this, changed);
    QObject::connect(&m_store, &AppStore::deletedItemsChanged, this, changed);
    QObject::connect(&m_store.settings(), &SettingsStore::changed, this, changed);
    loadAtStart();
}

SecretStore& VelmoCloudController::secrets()
{
    // Made on first use and owned by the controller; both keyring vaults made here share it.
    // m_secrets is declared before the vault members, so the controller lets go of the vaults
    // first.
    if (!m_secrets)
        m_secrets = std::make_unique<LibsecretSecretStore>();
    return *m_secrets;
}

GoogleCalendarVault& VelmoCloudController::calendarVault()
{
    if (!m_calendarVault)
        m_calendarVault = std::make_shared<GoogleCalendarKeychain>(secrets());
    return *m_calendarVault;
}

QUrl VelmoCloudController::website() const
{
    return m_website();
}

VelmoCloudController::~VelmoCloudController() = default;

// Runs inside the constructor, before anybody can be connected to changed(), so m_status is
// assigned without publishing. The sync state comes first because the session is then compared
// with it.
void VelmoCloudController::loadAtStart()
{
    try {
        // With nothing stored, m_local keeps its defaults and loading goes on to the session.
        if (std::optional<VelmoCloudLocalState> stored = m_folder.readLocalState())
            m_local = *stored;
    } catch (const VelmoCloudError&) {
        // The keyring is not read either: the controller behaves as signed out until the
        // next successful write of the sync state replaces the file.
        m_status = VelmoCloudError::message(Code::storage);
        return;
    }
    try {
        m_session = m_vault->read();
    } catch (...) {
        m_status = VelmoCloudError::message(Code::storage);
        return;
    }
    m_email = m_session ? m_session->user.email : std::nullopt;
    // Stored consent alone is not enough: if the state is enabled for one account but the session
    // is another user's, or there is none, sync stays off and the status becomes the
    // authentication message.
    m_enabled = m_local.enabled && boundToSession();
    m_lastSync = m_local.lastSync;
    if (m_local.enabled && !m_enabled)
        m_status = VelmoCloudError::message(Code::authentication);
    else if (m_enabled)
        m_status = message(Status::connectingAtStart);
}

std::optional<QUuid> VelmoCloudController::signedInUserID() const
{
    return m_session ? std::optional<QUuid>(m_session->user.id) : std::nullopt;
}

bool VelmoCloudController::boundToSession() const
{
    // Two empty optionals compare equal, so this also holds with neither a bound account nor a
    // session. Callers here combine it with m_local.enabled.
    return m_local.accountID == signedInUserID();
}

void VelmoCloudController::setStatus(const QString& text)
{
    m_status = text;
    publish();
}

// ---- the periodic check

void VelmoCloudController::start()
{
    if (!configured() || m_timer.isScheduled())
        return;
    // The scheduled work belongs to the controller: releasing it cancels the timer.
    m_timer = m_scheduler.every(checkInterval, checkTolerance, [this] { checkDetached(); });
    checkDetached();
}

void VelmoCloudController::checkDetached()
{
    // Each check runs on its own; one that outlives the controller stops at its next step.
    startDetached(ensureWorkspaceConnected());
}

void VelmoCloudController::stop()
{
    // Prevents further checks; one already running is not ended by this.
    m_timer.cancel();
    cancelBrowserSignIn();
}

QCoro::Task<> VelmoCloudController::ensureWorkspaceConnected()
{
    // A check that meets a running operation is dropped, not queued, and a later tick decides
    // afresh. m_requiresSignIn keeps a rejected session from being tried again every 30 seconds.
    if (m_busy || !m_session || m_requiresSignIn)
        co_return;
    if (m_enabled)
        co_await sync();
    else if (!m_local.accountID)
        co_await connect(true);
    // Bound but paused: only the user's choice connects again.
}

// ---- browser sign-in

QCoro::Task<bool> VelmoCloudController::signInInBrowser()
{
    if (m_busy || !configured())
        co_return false;
    m_busy = true;
    m_signingInInBrowser = true;
    setStatus(Status::finishInBrowser);

    // The wait is on this flight and not on the browser sign-in itself, so cancelBrowserSignIn()
    // can end it at once by failing the flight.
    auto flight = std::make_shared<SharedFlight<VelmoCloudSession>>();
    m_browserTask = flight;
    const std::optional<VelmoCloudConfiguration> configuration = m_configuration();
    // Failing the flight, instead of returning, sends a missing configuration down the same path
    // as other errors, where the busy flags are reset.
    if (!configuration || !m_browserSignIn)
        flight->fail(std::make_exception_ptr(VelmoCloudError(Code::configuration)));
    else
        startDetached(runBrowserSignIn(flight, *configuration));
    const QPointer<VelmoCloudController> self(this);
    co_await flight->wait();
    if (!self)
        co_return false;

    bool accepted = false;
    std::exception_ptr error;
    try {
        // A failed flight and a session refused by acceptBrowserSession() both land in the catch,
        // so `accepted` is set only after the session has been stored and adopted.
        acceptBrowserSession(flight->value());
        accepted = true;
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        // Passing false keeps m_requiresSignIn untouched: an error in signing in says nothing
        // about a session already held.
        if (isCancellation(error))
            m_status = message(Status::signInCancelled);
        else
            failure(error, false);
    }
    // What acceptBrowserSession() or failure() published still showed the controller as busy; the
    // publish below announces the end.
    m_busy = false;
    m_signingInInBrowser = false;
    m_browserTask.reset();
    publish();
    co_return accepted;
}

// The configuration is taken by value because the sign-in receives a reference to it, which must
// stay valid while this coroutine is suspended. After the wait only the flight is touched, so the
// controller may be gone.
QCoro::Task<> VelmoCloudController::runBrowserSignIn(std::shared_ptr<SharedFlight<VelmoCloudSession>> flight,
                                                     VelmoCloudConfiguration configuration)
{
    // The flight may already have ended as cancelled; a late session is then dropped.
    Outcome<VelmoCloudSession> outcome = co_await awaitOutcome(m_browserSignIn(configuration));
    if (outcome)
        flight->succeed(std::move(outcome.value()));
    else
        flight->fail(outcome.error());
}

void VelmoCloudController::cancelBrowserSignIn()
{
    // The local copy keeps the flight alive even if the callback below leads to m_browserTask
    // being reset.
    const std::shared_ptr<SharedFlight<VelmoCloudSession>> flight = m_browserTask;
    if (!flight)
        return;
    if (m_cancelBrowserSignIn)
        m_cancelBrowserSignIn();
    flight->fail(std::make_exception_ptr(OAuthError(OAuthError::Code::cancelled)));
}

void VelmoCloudController::acceptBrowserSession(const VelmoCloudSession& session)
{
    if (m_local.accountID && *m_local.accountID != session.user.id)
        cloudFailure(Code::accountMismatch);
    // The account check and this write come before any member changes, so an exception leaves the
    // previous session fully in place.
    m_vault->write(session);
    // Makes a refresh still running for the previous session recognisable: started under
    // generation 3, it finds 4 and drops its answer.
    ++m_sessionGeneration;
    m_session = session;
    m_email = session.user.email;
    m_requiresSignIn = false;
    m_enabled = m_local.enabled && boundToSession();
    // Without a bound account the next periodic check connects the workspace; a bound but disabled
    // one stays paused.
    if (m_enabled)
        m_status = message(Status::signedInReady);
    else if (!m_local.accountID)
        m_status = message(Status::signedInConnecting);
    else
        m_status = message(Status::signedInPaused);
    publish();
    Q_EMIT accountChanged(m_email, signedInUserID());
}

// ---- the token

QCoro::Task<QString> VelmoCloudController::token()
{
    if (m_requiresSignIn || !m_session || !m_service)
        cloudFailure(Code::authentication);
    const double expiry = m_session->expires_at.value_or(0);
    // With the margin of 60 and the clock at 1000, a token expiring at 1060 is still used and one
    // expiring at 1059 is renewed. A session without an expiry counts as 0 and is renewed.
    if (expiry >= m_clock.now().secondsSince1970() + tokenMargin)
        co_return QString(m_session->access_token);
    std::shared_ptr<SharedFlight<QString>> flight = m_refreshing;
    if (!flight) {
        flight = std::make_shared<SharedFlight<QString>>();
        // Set before refresh() starts, because that coroutine runs at once and may clear
        // m_refreshing itself; set afterwards, a finished flight could stay behind and be handed
        // to later callers.
        m_refreshing = flight;
        startDetached(refresh(flight, m_sessionGeneration, m_session->refresh_token));
    }
    co_await flight->wait();
    // Only the local flight is used after the wait, so this needs no test that the controller
    // still exists.
    co_return QString(flight->value());
}

QCoro::Task<> VelmoCloudController::refresh(std::shared_ptr<SharedFlight<QString>> flight, quint64 generation,
                                            QString refreshToken)
{
    // Holding the service keeps it alive during the request even if the controller is destroyed.
    const std::shared_ptr<VelmoCloudServing> service = m_service;
    const QPointer<VelmoCloudController> self(this);
    Outcome<VelmoCloudSession> renewed = co_await awaitOutcome(service->refresh(std::move(refreshToken)));
    if (!self) {
        // Callers of token() may still be waiting, so the flight must end even without a
        // controller.
        flight->fail(std::make_exception_ptr(VelmoCloudError(Code::authentication)));
        co_return;
    }
    // Cleared before the outcome is examined, so the next token() after a failure starts a new
    // refresh. The comparison protects a newer flight.
    if (m_refreshing == flight)
        m_refreshing.reset();
    const bool current = m_sessionGeneration == generation;
    if (!renewed) {
        // Only a rejection of the current session asks for a new sign-in. After other errors, such
        // as a time-out, the session stays and a later token() tries again.
        if (current && VelmoCloudError::codeOf(renewed.error()) == Code::authentication) {
            m_requiresSignIn = true;
            setStatus(VelmoCloudError::message(Code::authentication));
        }
        flight->fail(renewed.error());
        co_return;
    }
    // A refresh that belongs to an older session, or names another user, is dropped unstored.
    if (!current || !m_session || renewed->user.id != m_session->user.id) {
        flight->fail(std::make_exception_ptr(VelmoCloudError(Code::authentication)));
        co_return;
    }
    try {
        // Stored before it is adopted: if the write fails, the old session stays in memory and the
        // waiting callers get the error. The generation does not rise, since this is still the
        // same sign-in.
        m_vault->write(renewed.value());
    } catch (...) {
        flight->fail(std::current_exception());
        co_return;
    }
    m_session = renewed.value();
    flight->succeed(renewed->access_token);
}

QCoro::Task<VelmoCloudController::RecordingIdentity> VelmoCloudController::recordingIdentity()
{
    const QPointer<VelmoCloudController> self(this);
    QString accessToken = co_await token();
    // The session may have ended while the token was awaited, so it is tested again before its
    // user is read.
    if (!self || !m_session)
        cloudFailure(Code::authentication);
    co_return RecordingIdentity{m_session->user.id.toString(QUuid::WithoutBraces).toLower(), std::move(accessToken)};
}

void VelmoCloudController::reportAuthenticationFailure(std::exception_ptr error)
{
    if (VelmoCloudError::codeOf(error) != Code::authentication)
        return;
    // From here token() refuses and the periodic check does nothing, until acceptBrowserSession()
    // clears the flag.
    m_requiresSignIn = true;
    setStatus(VelmoCloudError::message(Code::authentication));
}

void VelmoCloudController::beginOperation()
{
    m_busy = true;
    publish();
}

void VelmoCloudController::endOperation(std::exception_ptr error)
{
    // A null pointer means success. A failure is reported while m_busy is still set, and the
    // publish below then shows the operation as over.
    if (error)
        failure(error, true);
    m_busy = false;
    publish();
}

void VelmoCloudController::failure(std::exception_ptr error, bool authenticatingRequest)
{
    if (authenticatingRequest)
        reportAuthenticationFailure(error);
    // An error that carries no cloud code is shown as unavailable. A conflict also raises
    // m_needsResolution, which accept() lowers once both sides agree.
    const std::optional<Code> code = VelmoCloudError::codeOf(error);
    if (code == Code::conflict)
        m_needsResolution = true;
    setStatus(VelmoCloudError::message(code.value_or(Code::unavailable)));
}

// ---- the cloud folder's side

QCoro::Task<CloudCheckpoint> VelmoCloudController::checkpoint()
{
    VelmoCloudSnapshot snapshot = savedSnapshot(m_store);
    // Read right after the snapshot with no suspension between, so both describe the same state.
    // An edit made while the fingerprint is computed raises m_storeChanges but not this copy, and
    // changedSince() then reports it.
    const quint64 changes = m_storeChanges;
    auto check = [snapshot = std::move(snapshot)]() mutable { return fingerprinted(std::move(snapshot)); };
    CloudCheckpoint taken = co_await offMainThread(std::move(check));
    taken.storeChanges = changes;
    co_return taken;
}

QCoro::Task<QString> VelmoCloudController::validatedFingerprint(VelmoCloudSnapshot snapshot)
{
    auto check = [snapshot = std::move(snapshot)] {
        return VelmoCloudSnapshot::fingerprint(snapshot.validatedEncoding());
    };
    co_return co_await offMainThread(std::move(check));
}

QCoro::Task<VelmoCloudController::CheckedSnapshot> VelmoCloudController::checked(VelmoCloudSnapshot snapshot)
{
    auto check = [snapshot = std::move(snapshot)]() mutable {
        // The fingerprint needs a statement of its own: the braces below are evaluated from left
        // to right, so computing it there would read a snapshot already moved from.
        QString fingerprint = VelmoCloudSnapshot::fingerprint(snapshot.validatedEncoding());
        return CheckedSnapshot{std::move(snapshot), std::move(fingerprint)};
    };
    co_return co_await offMainThread(std::move(check));
}

void VelmoCloudController::accept(const VelmoCloudRecord& record, const QString& fingerprint)
{
    m_local.accountID = signedInUserID();
    m_local.enabled = true;
    m_local.revision = record.revision;
    m_local.baselineHash = fingerprint;
    m_local.lastSync = m_clock.now();
    // Saved before the flag and the sentence change, so if the write throws, a conflict is still
    // shown as open and nothing claims to be synced.
    saveLocal();
    m_needsResolution = false;
    setStatus(Status::synced);
}

void VelmoCloudController::saveLocal()
{
    // The published fields follow only after the write, so they do not run ahead of the file.
    m_folder.writeLocalState(m_local);
    m_enabled = m_local.enabled;
    m_lastSync = m_local.lastSync;
    publish();
}

QCoro::Task<> VelmoCloudController::backup(VelmoCloudSnapshot snapshot, QLatin1String label)
{
    // The time is read here because m_clock is reached through the controller, which the writing
    // task must not touch. A QLatin1String only points at its characters, so `label` must refer to
    // text that outlives the write, such as a literal.
    const Date now = m_clock.now();
    // A copy of the folder: the controller may go while the file is written.
    auto write = [folder = m_folder, snapshot = std::move(snapshot), label, now]() mutable {
        folder.writeBackup(VelmoCloudFolder::backupArchive(snapshot, now), label);
    };
    co_await offMainThread(std::move(write));
}

} // namespace velmo

#include "moc_VelmoCloudController.cpp"
