#pragma once

#include "platform/SingleInstance.h"

#include <QDBusConnection>

namespace velmo {

// The data folder's instance as a name on the D-Bus session bus. The owner registers the
// name and an object answering OpenLinks(as) and Reopen(); a later launch calls one of them.
class DBusSingleInstance final : public SingleInstance {
    Q_OBJECT

public:
    explicit DBusSingleInstance(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~DBusSingleInstance() override;

    Claim claim(const QString& dataDirectory, const Request& request) override;

    // "local.velmo.focus.i" and the first 16 hexadecimal digits of the SHA-256 of the
    // folder's absolute path with symbolic links resolved. (A bus name element may not
    // start with a digit, hence the letter.)
    static QString serviceName(const QString& dataDirectory);
    static const QString objectPath;
    static const QString interfaceName;

private:
    Claim handOver(const QString& service, const Request& request);

    QDBusConnection m_bus;
    QObject* m_endpoint = nullptr;
    QString m_service;
};

} // namespace velmo
