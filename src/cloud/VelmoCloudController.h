#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace velmo {

class AppStore;

// The cloud account and sync controller. Until cloud sync is built this stand-in is an
// unconfigured cloud: it never syncs, has no account and its sign-in reports failure.
class VelmoCloudController : public QObject {
    Q_OBJECT
public:
    VelmoCloudController(AppStore& store, bool allowConnection, QObject* parent = nullptr)
        : QObject(parent)
        , m_store(store)
        , m_allowConnection(allowConnection)
    {}

    // Starts the periodic sync when the cloud is configured; effective once.
    virtual void start() {}
    // Shutdown: stops the sync timer and cancels a browser sign-in in progress.
    virtual void stop() {}

    virtual std::optional<QString> email() const { return std::nullopt; }
    virtual bool requiresSignIn() const { return true; }
    virtual bool busy() const { return false; }
    bool allowsConnection() const { return m_allowConnection; }

    // Returns whether the user is now signed in.
    virtual QCoro::Task<bool> signInInBrowser() { co_return false; }
    virtual QCoro::Task<> ensureWorkspaceConnected() { co_return; }

protected:
    AppStore& m_store;
    bool m_allowConnection;
};

} // namespace velmo
