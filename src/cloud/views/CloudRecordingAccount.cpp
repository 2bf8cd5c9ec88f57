#include "CloudRecordingAccount.h"

#include "cloud/VelmoCloudController.h"
#include "cloud/VelmoCloudError.h"
#include "recording/RecordingError.h"

namespace velmo {

CloudRecordingAccount::CloudRecordingAccount(VelmoCloudController& cloud, Shell shell, QObject* parent)
    : RecordingAccount(parent)
    , m_cloud(cloud)
    , m_shell(std::move(shell))
{
    // Signing in or out changes what the recordings offer (Start or Sign in to record).
    connect(&m_cloud, &VelmoCloudController::changed, this, &RecordingAccount::changed);
    connect(&m_cloud, &VelmoCloudController::accountChanged, this,
            [this](const std::optional<QString>& email, const std::optional<QUuid>&) { Q_EMIT accountChanged(email); });
}

QCoro::Task<RecordingAccount::Identity> CloudRecordingAccount::recordingIdentity()
{
    // Nobody signed in: the recordings ask for a sign-in; a session the cloud stopped
    // accepting is the cloud's own case (sign in again).
    if (!m_cloud.signedInUserID() && !m_cloud.requiresSignIn())
        throw RecordingError(VelmoCloudController::recordingsSignInMessage());
    const VelmoCloudController::RecordingIdentity identity = co_await m_cloud.recordingIdentity();
    co_return Identity{.userID = identity.userID, .token = identity.token};
}

bool CloudRecordingAccount::isSignedIn() const
{
    return m_cloud.email() && !m_cloud.requiresSignIn();
}

std::optional<QUuid> CloudRecordingAccount::userID() const
{
    return m_cloud.signedInUserID();
}

std::optional<QString> CloudRecordingAccount::email() const
{
    return m_cloud.email();
}

void CloudRecordingAccount::reportAuthenticationFailure(std::exception_ptr error)
{
    // The recordings asked without a session (nobody signed in): there is no session to sign
    // in to again, and the cloud keeps asking to sign in.
    if (!m_cloud.signedInUserID())
        return;
    m_cloud.reportAuthenticationFailure(std::move(error));
}

std::exception_ptr CloudRecordingAccount::failure(Failure kind) const
{
    switch (kind) {
    case Failure::notConfigured: return std::make_exception_ptr(VelmoCloudError(VelmoCloudError::Code::configuration));
    case Failure::unavailable: break;
    }
    return std::make_exception_ptr(VelmoCloudError(VelmoCloudError::Code::unavailable));
}

QUrl CloudRecordingAccount::website() const
{
    return m_cloud.website();
}

void CloudRecordingAccount::signIn()
{
    if (m_shell.signIn)
        m_shell.signIn();
}

void CloudRecordingAccount::addSignInFollowUp(std::function<QCoro::Task<>()> work)
{
    if (m_shell.addSignInFollowUp)
        m_shell.addSignInFollowUp(std::move(work));
}

} // namespace velmo
