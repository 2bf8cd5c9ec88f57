#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

namespace velmo {

// A secret that could not be read, written or removed. Callers turn every kind into their
// own "unlock and try again" sentence; the kinds are told apart so that tests, and a later
// view, can say which it was.
class SecretStoreError : public std::runtime_error {
public:
    enum class Kind {
        // No secret service answers on the session bus.
        unavailable,
        // The secret exists, or would be written, in a locked collection; Velmo never asks
        // the desktop to unlock it.
        locked,
        // The service refused or failed the operation.
        failed,
    };

    SecretStoreError(Kind kind, const std::string& reason) : std::runtime_error(reason), m_kind(kind) {}

    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// The desktop's store of secrets (the keyring). An item is named by two attributes, the
// service and the account, and holds opaque bytes. Nothing is ever written anywhere else:
// when the store cannot be reached, the operation fails.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The data of the item with this service and account, or nothing when none exists.
    // Throws SecretStoreError.
    virtual std::optional<QByteArray> find(const QString& service, const QString& account) = 0;
    // Replaces the data of the existing item; when there is none, creates one with `label`.
    // An update leaves the label alone. Throws SecretStoreError.
    virtual void store(const QString& service, const QString& account, const QString& label,
                       const QByteArray& data) = 0;
    // Removes the item; removing an item that does not exist succeeds. Throws SecretStoreError.
    virtual void remove(const QString& service, const QString& account) = 0;
};

} // namespace velmo
