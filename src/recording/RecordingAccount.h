#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <exception>
#include <functional>
#include <optional>

namespace velmo {

// The signed-in cloud account as recording needs it: whose takes these are, the token for the
// cloud's recordings, the sign-in a page offers, and the cloud's own failures. The cloud
// implements it; recording includes nothing of the cloud. Main thread.
class RecordingAccount : public QObject {
    Q_OBJECT
public:
    struct Identity {
        QString userID; // lower-case UUID text
        QString token;
    };
    // Failures of the cloud that recording reports as the cloud words them.
    enum class Failure {
        notConfigured, // this build has no cloud to reach
        unavailable, // the cloud failed in a way it has no sentence of its own for
    };

    using QObject::QObject;

    // The signed-in user and an access token fit for a request, renewed first when about to
    // expire. Throws the cloud's failure, with its sentence, when nobody is signed in or the
    // token cannot be renewed.
    virtual QCoro::Task<Identity> recordingIdentity() = 0;
    // Signed in with an e-mail, and not asked to sign in again.
    virtual bool isSignedIn() const = 0;
    // The signed-in user's id; none while signed out.
    virtual std::optional<QUuid> userID() const = 0;
    // The signed-in e-mail; what tells one account from another.
    virtual std::optional<QString> email() const = 0;
    // A request made with the identity failed: a rejected session asks the user to sign in
    // again; any other failure changes nothing.
    virtual void reportAuthenticationFailure(std::exception_ptr error) = 0;
    virtual std::exception_ptr failure(Failure kind) const = 0;
    // The product website's root address.
    virtual QUrl website() const = 0;

    // Starts a sign-in in the browser.
    virtual void signIn() = 0;
    // Work that follows a successful sign-in, once the workspace is connected, in the order added.
    virtual void addSignInFollowUp(std::function<QCoro::Task<>()> work) = 0;

Q_SIGNALS:
    // Whether signed in, or the e-mail, may have changed.
    void changed();
    // Another account is signed in, or none; `email` is the new one's.
    void accountChanged(const std::optional<QString>& email);
};

// What offers the account to recording: a feature of the cloud, found by this interface so that
// recording names nothing of the cloud.
class RecordingAccountSource {
public:
    virtual ~RecordingAccountSource() = default;
    virtual RecordingAccount& recordingAccount() const = 0;
};

} // namespace velmo
