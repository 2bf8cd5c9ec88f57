#pragma once

#include "SharedAISigningKey.h"

#include <QString>

namespace velmo {

class SecretStore;

// This installation's signing key for the shared AI service, kept in the desktop keyring as
// the item with the given service (the application uses `defaultService`) and the account
// "installation-signing-key", whose data is the 32-byte private scalar. Made on first use;
// whatever the keyring holds then wins, and an item that is not such a key is never replaced.
class SharedAIIdentity {
public:
    static const QString defaultService;
    static const QString account;
    // Given to the item when it is created.
    static const QString label;
    // Rounds of reading and adding before a keyring that accepts the key but never shows it
    // back counts as failing.
    static constexpr int maximumRounds = 3;

    explicit SharedAIIdentity(SecretStore& secrets, QString service = defaultService);

    // The installation's key. Throws NoteAIError::installationKey when the keyring cannot be
    // read or written, or holds something that is not a P-256 key.
    SharedAISigningKey key();

private:
    SecretStore& m_secrets;
    QString m_service;
};

} // namespace velmo
