#pragma once

#include "OpenAIKeyStorage.h"

#include <optional>

namespace velmo {

class SecretStore;

// The user's OpenAI key in the desktop keyring: one item with the given service (the
// application uses `defaultService`) and the account "api-key", holding the key's UTF-8
// bytes. Several of these for one service always see the same item; nothing is cached.
class OpenAIKeychain final : public OpenAIKeyStorage {
public:
    static const QString defaultService;
    static const QString account;
    // Given to the item when it is created; a later save changes only its data.
    static const QString label;
    // The length a typed key may have after trimming, in characters.
    static constexpr int minimumKeyLength = 20;
    static constexpr int maximumKeyLength = 1024;

    explicit OpenAIKeychain(SecretStore& secrets, QString service = defaultService);

    bool containsKey() override;
    QString readKey() override;
    void saveKey(const QString& typed) override;
    void deleteKey() override;

    // The key as it would be stored: trimmed, from 20 to 1,024 visible ASCII characters;
    // nothing when it may not be stored.
    static std::optional<QString> acceptedKey(const QString& typed);

private:
    SecretStore& m_secrets;
    QString m_service;
};

} // namespace velmo
