// The global hot keys: each command that names one is bound to it while global shortcuts may
// be grabbed, and the settings and the guide say which could be had.
#include "AppCoordinator.h"

#include "CommandRegistry.h"
#include "HotKeyManager.h"

#include "platform/linux/DesktopUrlOpener.h"
#include "platform/linux/X11ApplicationActivation.h"
#include "platform/linux/X11HotKeyService.h"
#include "store/AppStore.h"

#include <QCoreApplication>

namespace velmo {

AppCoordinator::Environment AppCoordinator::Environment::defaults()
{
    Environment environment;
    // One connection to the X display each, for the whole run; the hot keys go with the
    // application object.
    static X11HotKeyService* hotKeys = new X11HotKeyService({}, QCoreApplication::instance());
    static X11ApplicationActivation* activation = new X11ApplicationActivation();
    environment.hotKeys = hotKeys;
    environment.activation = activation;
    environment.openUrl = [](const QUrl& url) { DesktopUrlOpener::openWithDesktop(url); };
    environment.requestQuit = [] { QCoreApplication::quit(); };
    return environment;
}

void AppCoordinator::configureShortcuts()
{
    // The old set is given back before a new one is registered.
    m_hotKeys.reset();
    if (m_isIsolated) {
        m_captureShortcutStatus = QStringLiteral("Global shortcuts are disabled in this isolated test workspace.");
        return;
    }
    const Settings& settings = m_store.settings().current();
    const bool commandCapture = settings.captureShortcutsEnabled && settings.onboardingVersion > 0;
    std::vector<HotKeyManager::Binding> bindings;
    for (const CommandRegistry::HotKey& key : m_commands->hotKeys()) {
        if (key.optIn && !commandCapture)
            continue;
        const QKeyCombination combination = key.keys[0];
        bindings.push_back({key.id, {combination.key(), combination.keyboardModifiers()}});
    }
    QPointer self(this);
    m_hotKeys = std::make_unique<HotKeyManager>(m_environment.hotKeys, std::move(bindings), [self](const QString& id) {
        if (self)
            self->m_commands->run(id);
    });

    const bool task = m_hotKeys->isRegistered(QStringLiteral("newTaskCapture"));
    const bool note = m_hotKeys->isRegistered(QStringLiteral("commandNCapture"));
    QString status;
    if (!commandCapture) {
        status = QStringLiteral("Ctrl+Alt+Space opens quick capture.");
    } else if (task && note) {
        status = QStringLiteral("Super+T and Super+N are ready in every app.");
    } else {
        QStringList failed;
        if (!task)
            failed.append(QStringLiteral("Super+T"));
        if (!note)
            failed.append(QStringLiteral("Super+N"));
        status = failed.join(QStringLiteral(" and "))
                 + QStringLiteral(" is used by another app. Use Ctrl+Alt+Space or Velmo’s View menu.");
    }
    m_captureShortcutStatus = status;
}

} // namespace velmo
