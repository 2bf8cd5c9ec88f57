/*
 * Keeps the session as JSON text in one item of the secret store. All three operations address it
 * by the same service and account pair and turn a SecretStoreError into the keychain error, while
 * JSON errors pass through because coding happens outside the try blocks.
 */
#include "VelmoCloudKeychain.h"

#include "VelmoCloudError.h"
#include "platform/SecretStore.h"

namespace velmo {

// Part of the key the item is found by: with another value here, sessions already stored would no
// longer be found.
const QString VelmoCloudKeychain::defaultService = QStringLiteral("local.velmo.focus.cloud");
const QString VelmoCloudKeychain::account = QStringLiteral("session");
const QString VelmoCloudKeychain::label = QStringLiteral("Velmo Cloud account");

namespace {

[[noreturn]] void keychainFailure()
{
    throw VelmoCloudError(VelmoCloudError::Code::keychain);
}

} // namespace

std::optional<VelmoCloudSession> VelmoCloudKeychain::read()
{
    std::optional<QByteArray> data;
    try {
        data = m_secrets.find(m_service, account);
    } catch (const SecretStoreError&) {
        keychainFailure();
    }
    if (!data)
        return std::nullopt;
    // Data that is no session is the decoder's error: the controller tells it apart.
    return readVelmoCloudSession(json::parse(*data));
}

void VelmoCloudKeychain::write(const VelmoCloudSession& session)
{
    // Encoded first, so a session that cannot be encoded leaves the stored one as it was.
    const QByteArray data = json::dump(toJson(session));
    try {
        m_secrets.store(m_service, account, label, data);
    } catch (const SecretStoreError&) {
        keychainFailure();
    }
}

void VelmoCloudKeychain::remove()
{
    try {
        m_secrets.remove(m_service, account);
    } catch (const SecretStoreError&) {
        keychainFailure();
    }
}

} // namespace velmo
