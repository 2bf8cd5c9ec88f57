#pragma once

#include <QObject>

namespace velmo {

class AppStore;

// Starting at login. Until the login item is built this stand-in only remembers whether
// registration is allowed.
class LoginItemController : public QObject {
    Q_OBJECT
public:
    LoginItemController(AppStore& store, bool allowed, QObject* parent = nullptr)
        : QObject(parent), m_store(store), m_allowed(allowed) {}

    bool isAllowed() const { return m_allowed; }
    virtual void configure() {}
    virtual void refresh() {}

protected:
    AppStore& m_store;
    bool m_allowed;
};

} // namespace velmo
