#include "LibsecretSecretStore.h"

#include <libsecret/secret.h>

#include <QStringDecoder>

#include <memory>
#include <vector>

namespace velmo {

namespace {

// Matching ignores the schema's name: only "service" and "account" decide.
const SecretSchema& schema()
{
    static const SecretSchema value = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return value;
}

struct GObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

struct HashTableDeleter {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ValueDeleter {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};

// Owns a GError and says what kind of failure it was.
class Failure {
public:
    ~Failure() { g_clear_error(&m_error); }
    GError** out() { return &m_error; }
    explicit operator bool() const { return m_error != nullptr; }

    [[noreturn]] void raise(SecretStoreError::Kind fallback) const
    {
        SecretStoreError::Kind kind = fallback;
        if (m_error && g_error_matches(m_error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
            kind = SecretStoreError::Kind::locked;
        else if (m_error && m_error->domain == G_DBUS_ERROR
                 && (m_error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || m_error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER
                     || m_error->code == G_DBUS_ERROR_NO_SERVER || m_error->code == G_DBUS_ERROR_SPAWN_FAILED
                     || m_error->code == G_DBUS_ERROR_SPAWN_EXEC_FAILED
                     || m_error->code == G_DBUS_ERROR_SPAWN_CHILD_EXITED))
            kind = SecretStoreError::Kind::unavailable;
        throw SecretStoreError(kind, m_error ? m_error->message : "the secret service failed");
    }

private:
    GError* m_error = nullptr;
};

GObjectPtr<SecretService> service()
{
    Failure failure;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, failure.out());
    if (!service)
        failure.raise(SecretStoreError::Kind::unavailable);
    return GObjectPtr<SecretService>(service);
}

std::unique_ptr<GHashTable, HashTableDeleter> attributes(const QString& service, const QString& account)
{
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    return std::unique_ptr<GHashTable, HashTableDeleter>(secret_attributes_build(
        &schema(), "service", serviceText.constData(), "account", accountText.constData(), nullptr));
}

// The matching items, split into those that can be used and those behind a lock.
struct Matches {
    std::vector<GObjectPtr<SecretItem>> unlocked;
    std::vector<GObjectPtr<SecretItem>> locked;
};

Matches search(SecretService* secrets, const QString& service, const QString& account)
{
    auto query = attributes(service, account);
    Failure failure;
    // No SECRET_SEARCH_UNLOCK: a locked collection must never raise an unlock prompt.
    GList* found = secret_service_search_sync(secrets, &schema(), query.get(),
                                              SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
                                              nullptr, failure.out());
    if (failure) {
        g_list_free_full(found, g_object_unref);
        failure.raise(SecretStoreError::Kind::failed);
    }
    Matches matches;
    for (GList* entry = found; entry; entry = entry->next) {
        auto* item = static_cast<SecretItem*>(entry->data);
        (secret_item_get_locked(item) ? matches.locked : matches.unlocked).emplace_back(item);
    }
    g_list_free(found);
    return matches;
}

[[noreturn]] void raiseLocked()
{
    throw SecretStoreError(SecretStoreError::Kind::locked, "the keyring is locked");
}

std::unique_ptr<SecretValue, ValueDeleter> valueOf(const QByteArray& data)
{
    // Text is stored as text, so that other tools show it as it is.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder.decode(data);
    const char* contentType = decoder.hasError() ? "application/octet-stream" : "text/plain";
    return std::unique_ptr<SecretValue, ValueDeleter>(secret_value_new(data.constData(), data.size(), contentType));
}

} // namespace

std::optional<QByteArray> LibsecretSecretStore::find(const QString& serviceName, const QString& account)
{
    auto secrets = service();
    Matches matches = search(secrets.get(), serviceName, account);
    if (matches.unlocked.empty()) {
        if (!matches.locked.empty())
            raiseLocked();
        return std::nullopt;
    }
    SecretItem* item = matches.unlocked.front().get();
    std::unique_ptr<SecretValue, ValueDeleter> value(secret_item_get_secret(item));
    if (!value) {
        Failure failure;
        if (!secret_item_load_secret_sync(item, nullptr, failure.out()))
            failure.raise(SecretStoreError::Kind::failed);
        value.reset(secret_item_get_secret(item));
        if (!value)
            throw SecretStoreError(SecretStoreError::Kind::failed, "the secret could not be read");
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return QByteArray(bytes, qsizetype(length));
}

void LibsecretSecretStore::store(const QString& serviceName, const QString& account, const QString& label,
                                 const QByteArray& data)
{
    auto secrets = service();
    Matches matches = search(secrets.get(), serviceName, account);
    auto value = valueOf(data);
    if (!matches.unlocked.empty()) {
        Failure failure;
        if (!secret_item_set_secret_sync(matches.unlocked.front().get(), value.get(), nullptr, failure.out()))
            failure.raise(SecretStoreError::Kind::failed);
        return;
    }
    if (!matches.locked.empty())
        raiseLocked();

    Failure failure;
    GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        secrets.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, failure.out()));
    if (failure)
        failure.raise(SecretStoreError::Kind::failed);
    if (!collection)
        throw SecretStoreError(SecretStoreError::Kind::failed, "there is no default keyring");
    // Creating an item in a locked collection would ask the desktop to unlock it.
    if (secret_collection_get_locked(collection.get()))
        raiseLocked();
    auto query = attributes(serviceName, account);
    const QByteArray labelText = label.toUtf8();
    GObjectPtr<SecretItem> item(secret_item_create_sync(collection.get(), &schema(), query.get(), labelText.constData(),
                                                        value.get(), SECRET_ITEM_CREATE_NONE, nullptr, failure.out()));
    if (!item)
        failure.raise(SecretStoreError::Kind::failed);
}

void LibsecretSecretStore::remove(const QString& serviceName, const QString& account)
{
    auto secrets = service();
    Matches matches = search(secrets.get(), serviceName, account);
    if (matches.unlocked.empty() && !matches.locked.empty())
        raiseLocked();
    for (const auto& item : matches.unlocked) {
        Failure failure;
        if (!secret_item_delete_sync(item.get(), nullptr, failure.out()))
            failure.raise(SecretStoreError::Kind::failed);
    }
}

} // namespace velmo
