#pragma once

#include "platform/SecretStore.h"

namespace velmo {

// The keyring through the freedesktop Secret Service (libsecret). Items are matched by their
// "service" and "account" attributes alone, whatever schema wrote them, so an item stored by
// another tool (secret-tool, Seahorse) is found too. A locked collection is reported as
// locked, never unlocked by a prompt; without a Secret Service every operation fails.
class LibsecretSecretStore final : public SecretStore {
public:
    std::optional<QByteArray> find(const QString& service, const QString& account) override;
    void store(const QString& service, const QString& account, const QString& label, const QByteArray& data) override;
    void remove(const QString& service, const QString& account) override;
};

} // namespace velmo
