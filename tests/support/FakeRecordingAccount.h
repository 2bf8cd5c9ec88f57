#pragma once

#include "recording/RecordingAccount.h"

#include <QCoroTask>

#include <stdexcept>
#include <vector>

namespace velmo::test {

// The signed-in account as a test sets it: signed out until `signInAs` says who; the
// identity's token is "token-<user>". Failures reported and sign-ins asked for are recorded.
class FakeRecordingAccount final : public RecordingAccount {
public:
    // A failure with a sentence of its own, as the cloud's carry theirs.
    struct Failed : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    static inline const char* signedOutSentence = "Sign in to continue.";
    static inline const char* notConfiguredSentence = "The cloud is not set up.";
    static inline const char* unavailableSentence = "The cloud is unavailable.";

    std::optional<QString> signedInEmail;
    std::optional<QUuid> user;
    bool rejected = false; // the session is asked to sign in again
    std::vector<std::exception_ptr> reported;
    int signIns = 0;
    std::vector<std::function<QCoro::Task<>()>> followUps;
    QUrl site = QUrl(QStringLiteral("https://velmo.example"));
    // The access token the identity carries in place of "token-<user>" (one a fake backend
    // issued).
    std::optional<QString> accessToken;

    void signInAs(const QString& email, const QUuid& id = QUuid::createUuid())
    {
        signedInEmail = email;
        user = id;
        rejected = false;
        Q_EMIT changed();
        Q_EMIT accountChanged(email);
    }
    void signOut()
    {
        signedInEmail.reset();
        user.reset();
        Q_EMIT changed();
        Q_EMIT accountChanged(std::nullopt);
    }

    QCoro::Task<Identity> recordingIdentity() override
    {
        if (!user)
            throw Failed(signedOutSentence);
        co_return Identity{.userID = user->toString(QUuid::WithoutBraces).toLower(),
                           .token = accessToken.value_or(QStringLiteral("token-") + user->toString(QUuid::WithoutBraces))};
    }
    bool isSignedIn() const override { return signedInEmail && !rejected; }
    std::optional<QUuid> userID() const override { return user; }
    std::optional<QString> email() const override { return signedInEmail; }
    void reportAuthenticationFailure(std::exception_ptr error) override { reported.push_back(std::move(error)); }
    std::exception_ptr failure(Failure kind) const override
    {
        return std::make_exception_ptr(
            Failed(kind == Failure::notConfigured ? notConfiguredSentence : unavailableSentence));
    }
    QUrl website() const override { return site; }
    void signIn() override { ++signIns; }
    void addSignInFollowUp(std::function<QCoro::Task<>()> work) override { followUps.push_back(std::move(work)); }
};

} // namespace velmo::test
