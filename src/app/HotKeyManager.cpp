#include "HotKeyManager.h"

namespace velmo {

HotKeyManager::HotKeyManager(HotKeyService* service, std::vector<Binding> bindings,
                             std::function<void(const QString&)> run)
    : m_service(service)
    , m_bindings(std::move(bindings))
    , m_run(std::move(run))
{
    if (!m_service)
        return;
    m_handler = QObject::connect(m_service, &HotKeyService::pressed, [this](HotKeyID id) { handle(id); });
    // Each is tried even when one before it failed.
    for (quint32 number = 1; number <= m_bindings.size(); ++number) {
        const HotKeyID id{signature, number};
        if (m_service->registerHotKey(id, m_bindings[number - 1].combination))
            m_references.push_back(id);
    }
}

HotKeyManager::~HotKeyManager()
{
    QObject::disconnect(m_handler);
    if (m_service)
        for (const HotKeyID& id : m_references)
            m_service->unregisterHotKey(id);
}

bool HotKeyManager::isRegistered(const QString& command) const
{
    for (const HotKeyID& id : m_references)
        if (m_bindings[id.number - 1].command == command)
            return true;
    return false;
}

void HotKeyManager::handle(HotKeyID id) const
{
    // Only the number selects the command; a key of another owner cannot reach this
    // service's signal anyway.
    if (id.number < 1 || id.number > m_bindings.size())
        return;
    // Copies run, so that the command may replace this manager.
    const QString command = m_bindings[id.number - 1].command;
    if (const std::function<void(const QString&)> run = m_run)
        run(command);
}

} // namespace velmo
