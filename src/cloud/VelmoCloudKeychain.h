#pragma once

#include "VelmoCloudSessionStorage.h"

#include <QString>

namespace velmo {

class SecretStore;

// The session in the desktop keyring: one item with the given service (the application uses
// "local.velmo.focus.cloud") and the account "session", whose data is the session's JSON.
// The keyring never prompts; a locked or missing keyring is VelmoCloudError keychain, and
// there is never a copy anywhere else.
class VelmoCloudKeychain final : public VelmoCloudSessionStorage {
public:
    static const QString defaultService;
    static const QString account;
    // Given to the item when it is created; updates change only its data.
    static const QString label;

    VelmoCloudKeychain(SecretStore& secrets, QString service = defaultService)
        : m_secrets(secrets)
        , m_service(std::move(service))
    {}

    const QString& service() const { return m_service; }

    std::optional<VelmoCloudSession> read() override;
    void write(const VelmoCloudSession& session) override;
    void remove() override;

private:
    SecretStore& m_secrets;
    QString m_service;
};

} // namespace velmo
