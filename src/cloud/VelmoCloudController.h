#pragma once

#include "CloudSnapshotMapping.h"
#include "VelmoCloudConfiguration.h"
#include "VelmoCloudFolder.h"
#include "VelmoCloudLocalState.h"
#include "VelmoCloudRecord.h"
#include "VelmoCloudSession.h"

#include "common/SharedFlight.h"
#include "platform/Scheduler.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace velmo {

class AppStore;
class Clock;
class FileSystem;
class GoogleCalendarVault;
class HttpTransport;
class SecretStore;
class VelmoCloudServing;
class VelmoCloudSessionStorage;

// Signs in through the browser against the configured backend and yields the session.
using VelmoCloudBrowserSignIn = std::function<QCoro::Task<VelmoCloudSession>(const VelmoCloudConfiguration&)>;

// What the cloud controller works with; empty entries take the real ones.
struct VelmoCloudDependencies {
    // The backend. None: one is made from the configuration when connections are allowed.
    std::shared_ptr<VelmoCloudServing> service;
    // Where the session is kept. None: the keyring item of VelmoCloudKeychain.
    std::shared_ptr<VelmoCloudSessionStorage> vault;
    // The backend's configuration, read when it is needed. None: the installed one.
    std::function<std::optional<VelmoCloudConfiguration>()> configuration;
    // The browser sign-in. None: sign-in fails as an unconfigured cloud.
    VelmoCloudBrowserSignIn browserSignIn;
    // Called when the user cancels a browser sign-in, so that it stops listening at once.
    std::function<void()> cancelBrowserSignIn;
    // The calendar's Google connection, handed to the cloud on request. None: the keyring item
    // of GoogleCalendarKeychain.
    std::shared_ptr<GoogleCalendarVault> calendarVault;
    // The product website's root. None: the installed one.
    std::function<QUrl()> website;
    Clock* clock = nullptr;
    Scheduler* scheduler = nullptr;
    FileSystem* files = nullptr;

    // No backend and no configuration: the cloud stays off and reads nothing.
    static VelmoCloudDependencies offline()
    {
        VelmoCloudDependencies none;
        none.configuration = [] { return std::optional<VelmoCloudConfiguration>(); };
        return none;
    }
};

// The one owner of the cloud account on this computer: the signed-in session and its token,
// which account the workspace belongs to (the cloud folder's sync state), the periodic check
// and every exchange of the workspace with the backend. Main thread; everything it has to say
// goes to its one status sentence, and every published change emits `changed`.
//
// The operations the shell calls are virtual so that the shell's tests can script them.
class VelmoCloudController : public QObject {
    Q_OBJECT
public:
    // The sentences the controller shows itself; every other status is a VelmoCloudError's.
    enum class Status {
        signInPrompt,
        connectingAtStart,
        finishInBrowser,
        signInCancelled,
        signedInReady,
        signedInConnecting,
        signedInPaused,
        synced,
        signedOut,
        calendarNotConnected,
    };
    static constexpr std::array<Status, 10> allStatuses = {
        Status::signInPrompt,  Status::connectingAtStart,    Status::finishInBrowser, Status::signInCancelled,
        Status::signedInReady, Status::signedInConnecting,   Status::signedInPaused,  Status::synced,
        Status::signedOut,     Status::calendarNotConnected,
    };
    static QString message(Status status);
    // After a successful calendar hand-over: where the website shows the calendar.
    static QString calendarSharedMessage(const QString& websiteHost);
    // What the recordings ask of somebody who is not signed in (never was, or signed out):
    // to sign in, not to sign in again, which is for a session the cloud stopped accepting.
    static QString recordingsSignInMessage()
    {
        return QStringLiteral("Sign in to Velmo to see your cloud recordings and share new ones.");
    }

    // The calendar hand-over: the backend function it calls and how long it may take.
    static constexpr const char* calendarFunctionPath = "functions/v1/calendar";
    static constexpr double calendarTimeout = 60;
    // The website's answer to whether new accounts can register: its path, time-out and the
    // largest body accepted.
    static constexpr const char* availabilityPath = "api/setup";
    static constexpr double availabilityTimeout = 12;
    static constexpr qint64 availabilityMaximumSize = 4095;

    // How often an operation takes this computer's workspace again when it changed while the
    // cloud's copy was being checked, before it gives up.
    static constexpr int maximumAttempts = 3;

    // The periodic check, and how much the token's lifetime must still have to be used.
    static constexpr double checkInterval = 30;
    static constexpr double checkTolerance = 4;
    static constexpr double tokenMargin = 60;

    using BrowserSignIn = VelmoCloudBrowserSignIn;
    using Dependencies = VelmoCloudDependencies;

    // Reads the sync state and the session at once (unless there is no backend).
    VelmoCloudController(AppStore& store, bool allowConnection, Dependencies dependencies = {},
                         QObject* parent = nullptr);
    ~VelmoCloudController() override;

    // ---- Published state
    std::optional<bool> registrationAvailable() const { return m_registrationAvailable; }
    bool checkingAvailability() const { return m_checkingAvailability; }
    virtual std::optional<QString> email() const { return m_email; }
    bool enabled() const { return m_enabled; }
    virtual bool busy() const { return m_busy; }
    bool signingInInBrowser() const { return m_signingInInBrowser; }
    virtual bool requiresSignIn() const { return m_requiresSignIn; }
    bool needsResolution() const { return m_needsResolution; }
    const QString& status() const { return m_status; }
    std::optional<Date> lastSync() const { return m_lastSync; }

    // ---- Read by the settings panel and the shell
    bool configured() const { return m_service != nullptr; }
    bool allowsConnection() const { return m_allowsAvailabilityCheck; }
    const VelmoCloudLocalState& localState() const { return m_local; }
    QString folderPath() const { return m_folder.path(); }
    // The session's user; none without a session.
    std::optional<QUuid> signedInUserID() const;

    // ---- The shell
    // Starts the check every 30 s and runs it once now; only when configured, and once.
    virtual void start();
    // At shutdown: ends the check and a browser sign-in that waits.
    virtual void stop();
    // One decision: sync when connected, connect a signed-in computer that is not bound yet,
    // otherwise nothing.
    virtual QCoro::Task<> ensureWorkspaceConnected();

    // ---- The account
    // Yields whether a session was accepted.
    virtual QCoro::Task<bool> signInInBrowser();
    // Ends the wait of a browser sign-in; it reports the cancellation itself.
    void cancelBrowserSignIn();
    // Throws VelmoCloudError accountMismatch for another account than the bound one, or the
    // vault's error; nothing changes then.
    void acceptBrowserSession(const VelmoCloudSession& session);
    // The account and a fresh access token for the recordings in the cloud.
    struct RecordingIdentity {
        QString userID; // lower-case UUID text
        QString token;
    };
    QCoro::Task<RecordingIdentity> recordingIdentity();
    // A rejected session seen elsewhere (recording publishing): only authentication counts.
    void reportAuthenticationFailure(std::exception_ptr error);

    // ---- The workspace
    // Keeps this computer's workspace and the account's cloud copy equal; see VelmoCloudSync.cpp.
    QCoro::Task<> sync();
    // Binds this computer to the signed-in account, its own work merged into the account's
    // (`includeThisComputer`) or put aside for the account's copy; see VelmoCloudAccount.cpp.
    virtual QCoro::Task<> connect(bool includeThisComputer);
    // Ends a sync conflict with this computer's copy or the cloud's, both backed up first.
    QCoro::Task<> resolve(bool useThisComputer);
    // Back to the workspace this computer had before it was bound, the account's kept in a
    // backup; the session is forgotten here and then ended at the backend.
    QCoro::Task<> signOut();

    // ---- The website
    // Hands the calendar's Google connection to the account, for the website's calendar.
    QCoro::Task<> shareGoogleCalendar();
    // Asks the website whether new accounts can register (registrationAvailable).
    QCoro::Task<> refreshAvailability();
    QUrl website() const;
    // The website's page of the signed-in account's settings.
    QUrl accountPage() const;

Q_SIGNALS:
    // Any published field changed.
    void changed();
    // The signed-in account changed (signed in, another account, signed out).
    void accountChanged(const std::optional<QString>& email, const std::optional<QUuid>& userID);

private:
    QCoro::Task<QString> token();
    // The status, and the flags, that a failed operation leaves.
    void failure(std::exception_ptr error, bool authenticatingRequest);
    void setStatus(const QString& text);
    void setStatus(Status status) { setStatus(message(status)); }
    // A workspace operation holds `busy` from its start to its end, where its failure, if any,
    // is reported as that of an authenticating request.
    void beginOperation();
    void endOperation(std::exception_ptr error);
    void publish() { Q_EMIT changed(); }

    // The cloud folder's side of an exchange. A snapshot of up to 20,000 items takes long to
    // encode, check and write, so all of that runs away from the interface; only saving the
    // store, copying its snapshot and installing one happen here.
    // The store saved and its snapshot taken here, then validated and fingerprinted elsewhere.
    QCoro::Task<CloudCheckpoint> checkpoint();
    // Whether the synced part of the store (or its running task) changed since `taken`: then a
    // decision made on `taken` is made again before anything replaces the workspace.
    bool changedSince(const CloudCheckpoint& taken) const { return m_storeChanges != taken.storeChanges; }
    // The validation of a snapshot from elsewhere, and the fingerprint it is agreed by. Pass
    // the snapshot with std::move: a copy of a large one would hold up the interface.
    static QCoro::Task<QString> validatedFingerprint(VelmoCloudSnapshot snapshot);
    // The same for a snapshot still needed afterwards: it goes to the checking thread and
    // comes back with its fingerprint, moved both ways, never copied.
    struct CheckedSnapshot {
        VelmoCloudSnapshot snapshot;
        QString fingerprint;
    };
    static QCoro::Task<CheckedSnapshot> checked(VelmoCloudSnapshot snapshot);
    // Records the agreement on `record`, whose payload has `fingerprint`.
    void accept(const VelmoCloudRecord& record, const QString& fingerprint);
    void saveLocal();
    QCoro::Task<> backup(VelmoCloudSnapshot snapshot, QLatin1String label);
    GoogleCalendarVault& calendarVault();
    SecretStore& secrets();

    void loadAtStart();
    bool boundToSession() const;
    QCoro::Task<> refresh(std::shared_ptr<SharedFlight<QString>> flight, quint64 generation, QString refreshToken);
    QCoro::Task<> runBrowserSignIn(std::shared_ptr<SharedFlight<VelmoCloudSession>> flight,
                                   VelmoCloudConfiguration configuration);
    void checkDetached();

    // Published.
    std::optional<bool> m_registrationAvailable;
    bool m_checkingAvailability = false;
    bool m_allowsAvailabilityCheck;
    std::optional<QString> m_email;
    bool m_enabled = false;
    bool m_busy = false;
    bool m_signingInInBrowser = false;
    bool m_requiresSignIn = false;
    bool m_needsResolution = false;
    QString m_status;
    std::optional<Date> m_lastSync;

    AppStore& m_store;
    Clock& m_clock;
    Scheduler& m_scheduler;
    std::function<std::optional<VelmoCloudConfiguration>()> m_configuration;
    BrowserSignIn m_browserSignIn;
    std::function<void()> m_cancelBrowserSignIn;
    std::function<QUrl()> m_website;
    std::shared_ptr<VelmoCloudServing> m_service;
    std::unique_ptr<SecretStore> m_secrets;
    std::shared_ptr<VelmoCloudSessionStorage> m_vault;
    std::shared_ptr<GoogleCalendarVault> m_calendarVault;
    // The probe's one connection, shared by every probe.
    HttpTransport* m_probe = nullptr;
    VelmoCloudFolder m_folder;

    std::shared_ptr<SharedFlight<VelmoCloudSession>> m_browserTask;
    quint64 m_sessionGeneration = 0;
    std::optional<VelmoCloudSession> m_session;
    std::shared_ptr<SharedFlight<QString>> m_refreshing;
    VelmoCloudLocalState m_local;
    ScheduledWork m_timer;
    // Counts the store's changes of what a snapshot holds and of the running task.
    quint64 m_storeChanges = 0;
};

} // namespace velmo
