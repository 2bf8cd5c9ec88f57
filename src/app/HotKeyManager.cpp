#include "HotKeyManager.h"

namespace velmo {

HotKeyManager::HotKeyManager(HotKeyService* service, Callbacks callbacks, bool commandCaptureEnabled)
    : m_service(service)
    , m_callbacks(std::move(callbacks))
{
    if (m_service)
        m_handler = QObject::connect(m_service, &HotKeyService::pressed, [this](HotKeyID id) { handle(id); });
    registerKey(1);
    registerKey(2);
    registerKey(3);
    if (commandCaptureEnabled) {
        m_taskShortcutRegistered = registerKey(4);
        // Tried even when the task shortcut failed.
        m_noteShortcutRegistered = registerKey(5);
    }
}

HotKeyManager::~HotKeyManager()
{
    QObject::disconnect(m_handler);
    if (m_service)
        for (const HotKeyID& id : m_references)
            m_service->unregisterHotKey(id);
}

HotKeyCombination HotKeyManager::combination(quint32 number)
{
    const Qt::KeyboardModifiers controlAlt = Qt::ControlModifier | Qt::AltModifier;
    switch (number) {
    case 1: return {Qt::Key_V, controlAlt};
    case 2: return {Qt::Key_T, controlAlt};
    case 3: return {Qt::Key_Space, controlAlt};
    case 4: return {Qt::Key_T, Qt::MetaModifier};
    case 5: return {Qt::Key_N, Qt::MetaModifier};
    default: return {};
    }
}

bool HotKeyManager::registerKey(quint32 number)
{
    const HotKeyID id{signature, number};
    if (!m_service || !m_service->registerHotKey(id, combination(number)))
        return false;
    m_references.push_back(id);
    return true;
}

void HotKeyManager::handle(HotKeyID id) const
{
    // Only the number selects the callback; a key of another owner cannot reach this
    // service's signal anyway.
    const std::function<void()>* callback = nullptr;
    switch (id.number) {
    case 1: callback = &m_callbacks.clipboard; break;
    case 2: callback = &m_callbacks.tasks; break;
    case 3: callback = &m_callbacks.capture; break;
    case 4: callback = &m_callbacks.newTask; break;
    case 5: callback = &m_callbacks.noteCapture; break;
    default: return;
    }
    // A copy runs, so that a callback may replace this manager.
    if (const std::function<void()> run = *callback)
        run();
}

} // namespace velmo
