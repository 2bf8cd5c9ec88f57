#include "SharedAIIdentity.h"

#include "NoteAIError.h"
#include "platform/SecretStore.h"

namespace velmo {

const QString SharedAIIdentity::defaultService = QStringLiteral("local.velmo.focus.shared-ai");
const QString SharedAIIdentity::account = QStringLiteral("installation-signing-key");
const QString SharedAIIdentity::label = QStringLiteral("Velmo AI installation identity");

SharedAIIdentity::SharedAIIdentity(SecretStore& secrets, QString service)
    : m_secrets(secrets)
    , m_service(std::move(service))
{}

SharedAISigningKey SharedAIIdentity::key()
{
    const auto failure = [] { return NoteAIError(NoteAIError::Code::installationKey); };
    try {
        // Another Velmo (another data folder) may add its key between our read and our add.
        // Reading back after adding makes whichever key the keyring kept the one both use.
        for (int round = 0; round < maximumRounds; ++round) {
            if (const std::optional<QByteArray> stored = m_secrets.find(m_service, account)) {
                if (auto key = SharedAISigningKey::fromRawRepresentation(*stored))
                    return std::move(*key);
                throw failure();
            }
            const SharedAISigningKey fresh = SharedAISigningKey::generate();
            m_secrets.store(m_service, account, label, fresh.rawRepresentation());
        }
    } catch (const SecretStoreError&) {
        throw failure();
    } catch (const std::runtime_error&) {
        // OpenSSL could not make or read a key.
        throw failure();
    }
    throw failure();
}

} // namespace velmo
