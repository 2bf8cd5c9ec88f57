#pragma once

#include "recording/RecordingAccount.h"

#include <functional>

namespace velmo {

class VelmoCloudController;

// The cloud account as recording asks for it: the session's user and token, the sign-in state
// and changes of account, and the cloud's own failures, all from the one cloud controller; the
// sign-in and what follows it come from the shell's cloud feature.
class CloudRecordingAccount final : public RecordingAccount {
public:
    struct Shell {
        // Starts a sign-in in the browser.
        std::function<void()> signIn;
        // Adds work that follows a successful sign-in.
        std::function<void(std::function<QCoro::Task<>()>)> addSignInFollowUp;
    };

    CloudRecordingAccount(VelmoCloudController& cloud, Shell shell, QObject* parent = nullptr);

    QCoro::Task<Identity> recordingIdentity() override;
    bool isSignedIn() const override;
    std::optional<QUuid> userID() const override;
    std::optional<QString> email() const override;
    void reportAuthenticationFailure(std::exception_ptr error) override;
    std::exception_ptr failure(Failure kind) const override;
    QUrl website() const override;
    void signIn() override;
    void addSignInFollowUp(std::function<QCoro::Task<>()> work) override;

private:
    VelmoCloudController& m_cloud;
    Shell m_shell;
};

} // namespace velmo
