// Activation, connecting and disconnecting the Google account, and installing the user's own
// OAuth client, typed in or imported from the file Google Cloud gives.
#include "CalendarController.h"

#include "CalendarFailure.h"
#include "CalendarServing.h"
#include "VelmoCalendarError.h"
#include "common/AsyncOutcome.h"
#include "common/Json.h"
#include "oauth/GoogleCalendarDefaults.h"
#include "platform/Clock.h"
#include "platform/FileChooser.h"
#include "platform/FileSystem.h"

#include <QPointer>

#include <algorithm>

namespace velmo {

namespace {

QString describe(std::exception_ptr error)
{
    return CalendarFailure::of(CalendarFailure::Operation::signIn, error).message;
}

QString clientFileRefused()
{
    return QStringLiteral("Choose a Desktop app OAuth JSON file from Google Cloud.");
}

} // namespace

void CalendarController::activate(bool force)
{
    if (!m_service)
        return;
    if (!m_initialized) {
        try {
            m_service->restore();
        } catch (...) {
            // The keyring may be locked: the next activation tries again.
            setError(describe(std::current_exception()));
            return;
        }
        m_initialized = true;
    }
    setConnected(m_service->isConnected());
    setConfigured(m_service->isConfigured());
    if (!m_connected || m_isSaving || m_isSigningIn || m_isDisconnecting)
        return;
    if (m_isLoading) {
        if (force)
            reload();
        return;
    }
    if (force || m_clock.now() - m_lastLoaded > reloadAfter)
        reload();
}

void CalendarController::connect()
{
    if (!m_service || m_isSigningIn || m_isDisconnecting || m_isSaving)
        return;
    if (!m_configured) {
        // The user must first supply a client.
        setShowConnectionSettings(true);
        return;
    }
    setError(std::nullopt);
    setShowConnectionSettings(false);
    setIsSigningIn(true);
    dropLoad();
    m_authStop.request_stop();
    m_authStop = std::stop_source();
    const std::stop_token stop = m_authStop.get_token();
    startDetached(runSignIn(stop), this, [this, stop](std::exception_ptr error) {
        if (!stop.stop_requested())
            failSignIn(error);
    });
}

void CalendarController::failSignIn(std::exception_ptr error)
{
    // The connection it was meant to replace stands.
    setIsSigningIn(false);
    setError(describe(error));
}

QCoro::Task<> CalendarController::runSignIn(std::stop_token stop)
{
    const QPointer<CalendarController> self(this);
    CalendarServing* const service = m_service;
    const Outcome<void> signedIn = co_await awaitOutcome(service->signIn());
    // A cancelled sign-in changes nothing: whoever cancelled it has reset the state.
    if (!self || stop.stop_requested())
        co_return;
    if (!signedIn) {
        failSignIn(signedIn.error());
        co_return;
    }
    setConnected(service->isConnected());
    setIsSigningIn(false);
    setCalendars({});
    setEvents({});
    m_lastLoaded = Date::distantPast();
    reload();
    callConnectionChanged(m_connected);
    if (!self)
        co_return;
    if (const auto hook = onConnected)
        hook();
}

void CalendarController::cancelConnection()
{
    m_authStop.request_stop();
    m_authStop = std::stop_source();
    if (m_service)
        m_service->cancelSignIn();
    setIsSigningIn(false);
    setError(std::nullopt);
}

void CalendarController::disconnect()
{
    if (m_isSaving || m_isDisconnecting || !m_service)
        return;
    cancelConnection();
    setIsDisconnecting(true);
    callConnectionChanged(false);
    dropLoad();
    startDetached(runDisconnect(), this, [this](std::exception_ptr) { finishDisconnect(false); });
}

QCoro::Task<> CalendarController::runDisconnect()
{
    const QPointer<CalendarController> self(this);
    const Outcome<void> disconnected = co_await awaitOutcome(m_service->disconnect());
    if (self)
        finishDisconnect(disconnected.succeeded());
}

void CalendarController::finishDisconnect(bool succeeded)
{
    const QPointer<CalendarController> self(this);
    if (!succeeded)
        setError(disconnectFailedMessage);
    setIsDisconnecting(false);
    setConnected(m_service->isConnected());
    callConnectionChanged(m_connected);
    if (!self || m_connected)
        return;
    setCalendars({});
    setEvents({});
    setDraft(std::nullopt);
    setShowConnectionSettings(false);
}

void CalendarController::configure(const QString& clientID, const QString& secret)
{
    if (!m_service) {
        setError(VelmoCalendarError::message(VelmoCalendarError::Code::setup));
        return;
    }
    try {
        m_service->configure(clientID, secret);
    } catch (...) {
        setError(describe(std::current_exception()));
        return;
    }
    setConfigured(m_service->isConfigured());
    setError(std::nullopt);
    setShowConnectionSettings(false);
}

void CalendarController::importConfiguration()
{
    if (!m_environment.chooser)
        return;
    const QPointer<CalendarController> self(this);
    m_environment.chooser->chooseFileToOpen(
        {QStringLiteral("Choose the Desktop app OAuth JSON downloaded from Google Cloud."),
         {QStringLiteral("application/json")}},
        [self](std::optional<QString> path) {
            // Cancelling changes nothing, not even the sentence shown.
            if (self && path)
                self->importClientFile(*path);
        });
}

void CalendarController::importClientFile(const QString& path)
{
    QString clientID;
    QString secret;
    try {
        // Only a regular file is read (a FIFO or a device is refused without waiting on it),
        // and never more than the limit allows. The user chose it, so a link is followed.
        QByteArray bytes;
        m_files.readFileInPieces(path, clientFileLimit - 1, FileSystem::Links::follow,
                                 [&](const FileSystem::ByteSource& source) {
                                     // Never more than the limit is read, also from a file that
                                     // grows while it is read: the last byte is the one too many.
                                     char buffer[8192];
                                     for (;;) {
                                         const qint64 room = clientFileLimit - bytes.size();
                                         const size_t n = source(buffer, size_t(std::min<qint64>(room, sizeof buffer)));
                                         if (n == 0)
                                             break;
                                         bytes.append(buffer, qsizetype(n));
                                     }
                                 });
        const Json file = json::parse(bytes);
        const Json* installed = file.is_object() ? json::find(file, "installed") : nullptr;
        if (!installed || !installed->is_object())
            throw JsonError("no installed client");
        const Json* id = json::find(*installed, "client_id");
        if (!id || !id->is_string())
            throw JsonError("no client identifier");
        clientID = json::toString(*id);
        // A client without a secret, or with one of another type, uses the empty one.
        if (const Json* clientSecret = json::find(*installed, "client_secret");
            clientSecret && clientSecret->is_string())
            secret = json::toString(*clientSecret);
    } catch (const std::exception&) {
        setError(clientFileRefused());
        return;
    }
    configure(clientID, secret);
}

bool CalendarController::canUpgradeConnection() const
{
    return m_service && m_service->isConnected()
           && GoogleCalendarDefaults::replacement(m_service->credentials(), m_service->defaultCredentials())
                  .has_value();
}

} // namespace velmo
