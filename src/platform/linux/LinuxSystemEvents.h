#pragma once

#include "platform/SystemEvents.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace velmo {

// System events from the desktop's D-Bus services: logind on the system bus announces sleep
// and the state of our login session (locked, or no longer the active one after a user
// switch); the screen saver services on the session bus announce that the screen saver or
// display blanking took over. A bus or service that is missing means its events never come;
// nothing fails.
class LinuxSystemEvents final : public SystemEvents {
    Q_OBJECT
public:
    // Listens on the machine's system bus and the user's session bus.
    explicit LinuxSystemEvents(QObject* parent = nullptr);
    // Listens on the given buses; tests pass a private bus with fake services on it.
    LinuxSystemEvents(const QDBusConnection& systemBus, const QDBusConnection& sessionBus, QObject* parent = nullptr);

    // The logind object path of our session once logind has named it; empty until then, and
    // for good when there is no logind or the process belongs to no session.
    QString sessionPath() const { return m_sessionPath; }

private Q_SLOTS:
    void onPrepareForSleep(bool start);
    void onSessionLock();
    void onSessionPropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                    const QStringList& invalidated);
    void onScreenSaverActiveChanged(bool active);

private:
    void watchLogin();
    void watchSession(const QString& path);
    void watchScreenSavers();

    QDBusConnection m_systemBus;
    QDBusConnection m_sessionBus;
    QString m_sessionPath;
};

} // namespace velmo
