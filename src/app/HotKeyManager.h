#pragma once

#include "platform/HotKeyService.h"

#include <QMetaObject>
#include <QString>

#include <functional>
#include <vector>

namespace velmo {

// Owns one set of Velmo's global hot keys: registers them when made, unregisters them when
// destroyed, and runs the command bound to one when it is pressed. Each binding is registered
// under its place in the list, counted from 1.
class HotKeyManager {
public:
    // 'VELM', the signature every identifier carries.
    static constexpr quint32 signature = (quint32('V') << 24) | (quint32('E') << 16) | (quint32('L') << 8) | 'M';

    // A command, by its id, and the combination that runs it.
    struct Binding {
        QString command;
        HotKeyCombination combination;
    };

    // Registers at once, in the bindings' order. Without a service nothing can be registered.
    HotKeyManager(HotKeyService* service, std::vector<Binding> bindings, std::function<void(const QString&)> run);
    ~HotKeyManager();
    HotKeyManager(const HotKeyManager&) = delete;
    HotKeyManager& operator=(const HotKeyManager&) = delete;

    // The identifiers registered successfully, in registration order.
    const std::vector<HotKeyID>& references() const { return m_references; }
    // Whether the command's hot key was registered.
    bool isRegistered(const QString& command) const;

private:
    void handle(HotKeyID id) const;

    HotKeyService* m_service;
    std::vector<Binding> m_bindings;
    std::function<void(const QString&)> m_run;
    std::vector<HotKeyID> m_references;
    QMetaObject::Connection m_handler;
};

} // namespace velmo
