#pragma once

#include "platform/HotKeyService.h"

#include <QMetaObject>

#include <functional>
#include <vector>

namespace velmo {

// Owns one set of Velmo's global hot keys: registers them when made, unregisters them when
// destroyed, and runs the matching callback when one is pressed.
//
//   1  Ctrl+Alt+V      clipboard     always
//   2  Ctrl+Alt+T      tasks         always
//   3  Ctrl+Alt+Space  capture       always
//   4  Super+T         newTask       only with commandCaptureEnabled
//   5  Super+N         noteCapture   only with commandCaptureEnabled
class HotKeyManager {
public:
    // 'VELM', the signature every identifier carries.
    static constexpr quint32 signature = (quint32('V') << 24) | (quint32('E') << 16) | (quint32('L') << 8) | 'M';

    struct Callbacks {
        std::function<void()> clipboard;
        std::function<void()> tasks;
        std::function<void()> capture;
        std::function<void()> newTask;
        std::function<void()> noteCapture;
    };

    // Registers at once. Without a service nothing can be registered.
    HotKeyManager(HotKeyService* service, Callbacks callbacks, bool commandCaptureEnabled);
    ~HotKeyManager();
    HotKeyManager(const HotKeyManager&) = delete;
    HotKeyManager& operator=(const HotKeyManager&) = delete;

    static HotKeyCombination combination(quint32 number);

    // The identifiers registered successfully, in registration order.
    const std::vector<HotKeyID>& references() const { return m_references; }
    bool taskShortcutRegistered() const { return m_taskShortcutRegistered; }
    bool noteShortcutRegistered() const { return m_noteShortcutRegistered; }

private:
    bool registerKey(quint32 number);
    void handle(HotKeyID id) const;

    HotKeyService* m_service;
    std::vector<HotKeyID> m_references;
    QMetaObject::Connection m_handler;
    Callbacks m_callbacks;
    bool m_taskShortcutRegistered = false;
    bool m_noteShortcutRegistered = false;
};

} // namespace velmo
