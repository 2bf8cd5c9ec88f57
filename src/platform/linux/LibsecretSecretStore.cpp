/*
 * Finds, stores and removes secrets in the desktop keyring through libsecret's blocking calls.
 * Each public operation opens the service, searches by the service and account attributes, and
 * gets the matches split into unlocked and locked ones. It works on the unlocked ones and reports
 * a locked keyring only when no unlocked item matched. The libsecret calls, the deleters and the
 * error mapping share one function table, filled on first use. Failures leave as SecretStoreError,
 * and the owning pointers release what was acquired up to then.
 */
#include "LibsecretSecretStore.h"

#include "common/SharedLibrary.h"

#include <libsecret/secret.h>

#include <QStringDecoder>

#include <memory>
#include <vector>

namespace velmo {

namespace {

// libsecret and what it brings (GIO, GObject and their own dependencies, about eight
// libraries) are loaded when the keyring is first used, not with the program: most launches
// never touch the keyring before the first window, and the dynamic linker's work is a large
// part of a start-up. Every libsecret, GObject and GIO function used here is reached through
// this table, filled from the library opened on first use (its dependencies answer too).
struct Libsecret {
    // decltype takes each signature from the library's headers without using the function itself,
    // so an entry cannot drift from its declaration and the program needs no link to the symbol.
    decltype(&secret_service_get_sync) serviceGetSync;
    decltype(&secret_attributes_build) attributesBuild;
    decltype(&secret_service_search_sync) serviceSearchSync;
    decltype(&secret_item_get_locked) itemGetLocked;
    decltype(&secret_value_new) valueNew;
    decltype(&secret_value_unref) valueUnref;
    decltype(&secret_value_get) valueGet;
    decltype(&secret_item_get_secret) itemGetSecret;
    decltype(&secret_item_load_secret_sync) itemLoadSecretSync;
    decltype(&secret_item_set_secret_sync) itemSetSecretSync;
    decltype(&secret_collection_for_alias_sync) collectionForAliasSync;
    decltype(&secret_collection_get_locked) collectionGetLocked;
    decltype(&secret_item_create_sync) itemCreateSync;
    decltype(&secret_item_delete_sync) itemDeleteSync;
    decltype(&secret_error_get_quark) errorQuark;
    decltype(&g_dbus_error_quark) dbusErrorQuark;
    decltype(&g_object_unref) objectUnref;

    // The loaded library, or a SecretStoreError saying why it could not be loaded.
    static const Libsecret& get()
    {
        // The order matters: the table is filled from the library opened just before it. Both
        // statics are built once and stay until the program ends.
        static SharedLibrary library("libsecret-1.so.0", "libsecret-1-0");
        static const Libsecret table = load(library);
        // Asked on every call, because the initialisers above run only once: a later caller must
        // get the exception too, not a table with empty entries.
        if (!library.isUsable())
            throw SecretStoreError(SecretStoreError::Kind::unavailable, "the keyring library " + library.error());
        return table;
    }

private:
    static Libsecret load(SharedLibrary& library)
    {
        // The braces set every entry to null, so one that resolve leaves alone is not a random
        // address. A new entry needs both a field above and a line here.
        Libsecret l{};
        library.resolve(l.serviceGetSync, "secret_service_get_sync");
        library.resolve(l.attributesBuild, "secret_attributes_build");
        library.resolve(l.serviceSearchSync, "secret_service_search_sync");
        library.resolve(l.itemGetLocked, "secret_item_get_locked");
        library.resolve(l.valueNew, "secret_value_new");
        library.resolve(l.valueUnref, "secret_value_unref");
        library.resolve(l.valueGet, "secret_value_get");
        library.resolve(l.itemGetSecret, "secret_item_get_secret");
        library.resolve(l.itemLoadSecretSync, "secret_item_load_secret_sync");
        library.resolve(l.itemSetSecretSync, "secret_item_set_secret_sync");
        library.resolve(l.collectionForAliasSync, "secret_collection_for_alias_sync");
        library.resolve(l.collectionGetLocked, "secret_collection_get_locked");
        library.resolve(l.itemCreateSync, "secret_item_create_sync");
        library.resolve(l.itemDeleteSync, "secret_item_delete_sync");
        library.resolve(l.errorQuark, "secret_error_get_quark");
        library.resolve(l.dbusErrorQuark, "g_dbus_error_quark");
        library.resolve(l.objectUnref, "g_object_unref");
        return l;
    }
};

// Matching ignores the schema's name: only "service" and "account" decide.
const SecretSchema& schema()
{
    // Static, so the address handed to libsecret stays valid. The entry with the null name ends
    // the attribute list, and the values after it fill the struct's reserved fields.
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

// Drops one reference. An object to release can only have come from the library, so the table is
// already filled when this runs; unique_ptr does not call it for null.
struct GObjectDeleter {
    void operator()(gpointer object) const { Libsecret::get().objectUnref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

// GLib's own functions are called by name; only those of libsecret, GObject and GIO go through the
// table.
struct HashTableDeleter {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
// A SecretValue is counted by reference but is no GObject, so it needs its own release function.
struct ValueDeleter {
    void operator()(SecretValue* value) const { Libsecret::get().valueUnref(value); }
};

// Owns a GError and says what kind of failure it was.
class Failure {
public:
    ~Failure() { g_clear_error(&m_error); }
    // GLib expects the pointer to be null when a call starts. A Failure may serve several calls
    // only as long as none of them has set it.
    GError** out() { return &m_error; }
    explicit operator bool() const { return m_error != nullptr; }

    // Chooses the kind from the error and keeps the caller's fallback when the error says nothing
    // more exact. A search that fails with G_DBUS_ERROR_SERVICE_UNKNOWN is thus unavailable,
    // although search passes failed as its fallback.
    [[noreturn]] void raise(SecretStoreError::Kind fallback) const
    {
        SecretStoreError::Kind kind = fallback;
        // Error codes mean something only within their domain, so the domain is compared along
        // with the code here and in the D-Bus case below.
        if (m_error && g_error_matches(m_error, Libsecret::get().errorQuark(), SECRET_ERROR_IS_LOCKED))
            kind = SecretStoreError::Kind::locked;
        else if (m_error && m_error->domain == Libsecret::get().dbusErrorQuark()
                 && (m_error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || m_error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER
                     || m_error->code == G_DBUS_ERROR_NO_SERVER || m_error->code == G_DBUS_ERROR_SPAWN_FAILED
                     || m_error->code == G_DBUS_ERROR_SPAWN_EXEC_FAILED
                     || m_error->code == G_DBUS_ERROR_SPAWN_CHILD_EXITED))
            kind = SecretStoreError::Kind::unavailable;
        // A call can fail without setting an error, hence the general text.
        throw SecretStoreError(kind, m_error ? m_error->message : "the secret service failed");
    }

private:
    GError* m_error = nullptr;
};

// The session that carries secret values is opened here, so a missing service shows before any
// search. The caller owns the returned reference.
GObjectPtr<SecretService> service()
{
    Failure failure;
    SecretService* service = Libsecret::get().serviceGetSync(SECRET_SERVICE_OPEN_SESSION, nullptr, failure.out());
    if (!service)
        failure.raise(SecretStoreError::Kind::unavailable);
    return GObjectPtr<SecretService>(service);
}

std::unique_ptr<GHashTable, HashTableDeleter> attributes(const QString& service, const QString& account)
{
    // Named, so that the UTF-8 bytes live until attributesBuild has copied them into the table.
    // The final nullptr there ends the list of names and values.
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    return std::unique_ptr<GHashTable, HashTableDeleter>(Libsecret::get().attributesBuild(
        &schema(), "service", serviceText.constData(), "account", accountText.constData(), nullptr));
}

// The matching items, split into those that can be used and those behind a lock.
struct Matches {
    std::vector<GObjectPtr<SecretItem>> unlocked;
    std::vector<GObjectPtr<SecretItem>> locked;
};

// Returns all matches, not just the first, and asks for their secrets in the same call. Whether an
// item is locked is read once, while the list is sorted.
Matches search(SecretService* secrets, const QString& service, const QString& account)
{
    auto query = attributes(service, account);
    Failure failure;
    // No SECRET_SEARCH_UNLOCK: a locked collection must never raise an unlock prompt.
    GList* found = Libsecret::get().serviceSearchSync(secrets, &schema(), query.get(),
                                                      SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
                                                      nullptr, failure.out());
    // The error decides, not the list: a null list is also the ordinary answer when nothing
    // matches.
    if (failure) {
        // raise throws, so the list and its items must be released before it.
        g_list_free_full(found, Libsecret::get().objectUnref);
        failure.raise(SecretStoreError::Kind::failed);
    }
    Matches matches;
    for (GList* entry = found; entry; entry = entry->next) {
        auto* item = static_cast<SecretItem*>(entry->data);
        (Libsecret::get().itemGetLocked(item) ? matches.locked : matches.unlocked).emplace_back(item);
    }
    // The items' references now belong to the pointers in matches, so only the list's nodes are
    // freed. Freeing the items as well would release them twice.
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
    // The length is passed along, so a zero byte does not end the secret.
    return std::unique_ptr<SecretValue, ValueDeleter>(
        Libsecret::get().valueNew(data.constData(), data.size(), contentType));
}

} // namespace

std::optional<QByteArray> LibsecretSecretStore::find(const QString& serviceName, const QString& account)
{
    auto secrets = service();
    Matches matches = search(secrets.get(), serviceName, account);
    // One locked and one unlocked match give the unlocked secret without an error. Only locked
    // matches throw, and no match at all gives nullopt, so callers can tell "absent" from "not
    // readable now".
    if (matches.unlocked.empty()) {
        if (!matches.locked.empty())
            raiseLocked();
        return std::nullopt;
    }
    SecretItem* item = matches.unlocked.front().get();
    std::unique_ptr<SecretValue, ValueDeleter> value(Libsecret::get().itemGetSecret(item));
    // The search asked for the secrets, but an item can still come back without one; it is then
    // loaded on its own.
    if (!value) {
        Failure failure;
        if (!Libsecret::get().itemLoadSecretSync(item, nullptr, failure.out()))
            failure.raise(SecretStoreError::Kind::failed);
        value.reset(Libsecret::get().itemGetSecret(item));
        // Loading can succeed and still leave no value, which must not pass for an empty secret.
        if (!value)
            throw SecretStoreError(SecretStoreError::Kind::failed, "the secret could not be read");
    }
    gsize length = 0;
    const gchar* bytes = Libsecret::get().valueGet(value.get(), &length);
    // Copies exactly length bytes while value still owns them; the pointer dies with it on return.
    return QByteArray(bytes, qsizetype(length));
}

// Overwrites the secret of the first unlocked match, the position find reads from, or creates an
// item when there is none. The label is used only for a new item; an existing one keeps its own.
void LibsecretSecretStore::store(const QString& serviceName, const QString& account, const QString& label,
                                 const QByteArray& data)
{
    auto secrets = service();
    Matches matches = search(secrets.get(), serviceName, account);
    auto value = valueOf(data);
    if (!matches.unlocked.empty()) {
        Failure failure;
        if (!Libsecret::get().itemSetSecretSync(matches.unlocked.front().get(), value.get(), nullptr, failure.out()))
            failure.raise(SecretStoreError::Kind::failed);
        return;
    }
    // A locked match counts as existing: a new item beside it would leave two for the same service
    // and account once the keyring is unlocked.
    if (!matches.locked.empty())
        raiseLocked();

    Failure failure;
    GObjectPtr<SecretCollection> collection(Libsecret::get().collectionForAliasSync(
        secrets.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, failure.out()));
    // The error is checked before the pointer, because a null collection without an error means
    // that no collection has the default alias.
    if (failure)
        failure.raise(SecretStoreError::Kind::failed);
    if (!collection)
        throw SecretStoreError(SecretStoreError::Kind::failed, "there is no default keyring");
    // Creating an item in a locked collection would ask the desktop to unlock it.
    if (Libsecret::get().collectionGetLocked(collection.get()))
        raiseLocked();
    auto query = attributes(serviceName, account);
    const QByteArray labelText = label.toUtf8();
    // failure can be used again here, since an error from the alias lookup has already thrown.
    GObjectPtr<SecretItem> item(Libsecret::get().itemCreateSync(collection.get(), &schema(), query.get(),
                                                                labelText.constData(), value.get(),
                                                                SECRET_ITEM_CREATE_NONE, nullptr, failure.out()));
    if (!item)
        failure.raise(SecretStoreError::Kind::failed);
}

// Deletes every unlocked match, so that no duplicate turns up in the next find. Removing what does
// not exist succeeds without doing anything.
void LibsecretSecretStore::remove(const QString& serviceName, const QString& account)
{
    auto secrets = service();
    Matches matches = search(secrets.get(), serviceName, account);
    if (matches.unlocked.empty() && !matches.locked.empty())
        raiseLocked();
    for (const auto& item : matches.unlocked) {
        // A new Failure for each item. The first one that cannot be deleted ends the loop, and
        // those deleted before it stay deleted.
        Failure failure;
        if (!Libsecret::get().itemDeleteSync(item.get(), nullptr, failure.out()))
            failure.raise(SecretStoreError::Kind::failed);
    }
}

} // namespace velmo
