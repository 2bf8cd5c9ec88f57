#pragma once

#include "GoogleCalendarVault.h"

namespace velmo {

class SecretStore;

// The Google credentials in the desktop keyring: one item with the service
// "local.velmo.focus.google-calendar" and the account "google-oauth", whose data is the
// credentials' JSON. Any failure of the keyring, a locked one included, and data that is not
// such JSON are OAuthError::keychain; there is never a copy anywhere else.
class GoogleCalendarKeychain final : public GoogleCalendarVault {
public:
    static const QString service;
    static const QString account;
    // Given to the item when it is created; updates change only its data.
    static const QString label;

    explicit GoogleCalendarKeychain(SecretStore& secrets) : m_secrets(secrets) {}

    std::optional<GoogleCalendarCredentials> load() override;
    void save(const GoogleCalendarCredentials& credentials) override;
    void remove() override;

private:
    SecretStore& m_secrets;
};

} // namespace velmo
