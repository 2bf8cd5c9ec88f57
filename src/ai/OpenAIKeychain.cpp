/*
 * Keeps the OpenAI key as a single keyring item, addressed by service and account, and turns
 * keyring failures into the NoteAIError codes that callers handle. Saving passes through
 * acceptedKey first, so a rejected key never reaches the keyring. Reading decodes the stored bytes
 * again but does not repeat the length and character checks. The secret store is held by reference
 * and must outlive this object.
 */
#include "OpenAIKeychain.h"

#include "NoteAIError.h"
#include "platform/SecretStore.h"
#include "store/Note.h"

#include <QStringDecoder>

namespace velmo {

const QString OpenAIKeychain::defaultService = QStringLiteral("local.velmo.focus.openai");
const QString OpenAIKeychain::account = QStringLiteral("api-key");
const QString OpenAIKeychain::label = QStringLiteral("Velmo OpenAI API key");

namespace {

[[noreturn]] void fail(NoteAIError::Code code)
{
    throw NoteAIError(code);
}

} // namespace

OpenAIKeychain::OpenAIKeychain(SecretStore& secrets, QString service)
    : m_secrets(secrets)
    , m_service(std::move(service))
{}

std::optional<QString> OpenAIKeychain::acceptedKey(const QString& typed)
{
    const QString key = trimmedText(typed);
    // Sizes count UTF-16 units, which equal characters for any key that also passes the ASCII loop
    // below.
    if (key.size() < minimumKeyLength || key.size() > maximumKeyLength)
        return std::nullopt;
    // Visible ASCII only: no spaces, no control characters, nothing a header could not carry.
    for (const QChar c : key) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7E)
            return std::nullopt;
    }
    return key;
}

bool OpenAIKeychain::containsKey()
{
    try {
        return m_secrets.find(m_service, account).has_value();
    } catch (const SecretStoreError& error) {
        // A locked keyring still holds the item: the key is there, only not readable now.
        return error.kind() == SecretStoreError::Kind::locked;
    }
}

QString OpenAIKeychain::readKey()
{
    std::optional<QByteArray> data;
    try {
        data = m_secrets.find(m_service, account);
    } catch (const SecretStoreError&) {
        fail(NoteAIError::Code::keychain);
    }
    if (!data)
        fail(NoteAIError::Code::missingKey);
    // Stateless makes a sequence cut off at the end of the data an error instead of a remainder
    // held for a next call. Decoding runs on conversion to QString, so hasError() means something
    // only after that.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString key = utf8.decode(*data);
    // An item that exists but is empty counts as unreadable, not as missing.
    if (utf8.hasError() || key.isEmpty())
        fail(NoteAIError::Code::keychain);
    return key;
}

void OpenAIKeychain::saveKey(const QString& typed)
{
    const std::optional<QString> key = acceptedKey(typed);
    if (!key)
        fail(NoteAIError::Code::invalidKey);
    try {
        m_secrets.store(m_service, account, label, key->toUtf8());
    } catch (const SecretStoreError&) {
        fail(NoteAIError::Code::keychain);
    }
}

void OpenAIKeychain::deleteKey()
{
    try {
        m_secrets.remove(m_service, account);
    } catch (const SecretStoreError&) {
        fail(NoteAIError::Code::keychain);
    }
}

} // namespace velmo
