/*
 * Keeps the credentials as one JSON item in the secret store, found by the pair of service and
 * account. Loading parses what saving dumped, and a store error or a JSON error on the way in
 * leaves as the same keychain error. An absent item is not a failure: loading then returns
 * nothing.
 */
#include "GoogleCalendarKeychain.h"

#include "OAuthError.h"

#include "common/Json.h"
#include "platform/SecretStore.h"

namespace velmo {

const QString GoogleCalendarKeychain::service = QStringLiteral("local.velmo.focus.google-calendar");
const QString GoogleCalendarKeychain::account = QStringLiteral("google-oauth");
const QString GoogleCalendarKeychain::label = QStringLiteral("Velmo Google Calendar");

namespace {

[[noreturn]] void keychainFailure()
{
    throw OAuthError(OAuthError::Code::keychain);
}

} // namespace

std::optional<GoogleCalendarCredentials> GoogleCalendarKeychain::load()
{
    std::optional<QByteArray> data;
    try {
        data = m_secrets.find(service, account);
    } catch (const SecretStoreError&) {
        keychainFailure();
    }
    if (!data)
        return std::nullopt;
    try {
        return googleCalendarCredentialsFromJson(json::parse(*data));
    } catch (const JsonError&) {
        // Something else wrote this item: reading it as nothing would let a save replace it.
        keychainFailure();
    }
}

void GoogleCalendarKeychain::save(const GoogleCalendarCredentials& credentials)
{
    // Encoded outside the try, so an encoding error reaches the caller as itself, before the
    // stored item has been touched.
    const QByteArray data = json::dump(toJson(credentials));
    try {
        m_secrets.store(service, account, label, data);
    } catch (const SecretStoreError&) {
        keychainFailure();
    }
}

void GoogleCalendarKeychain::remove()
{
    try {
        m_secrets.remove(service, account);
    } catch (const SecretStoreError&) {
        keychainFailure();
    }
}

} // namespace velmo
