#pragma once

#include "platform/DesktopAppearance.h"

#include <QDBusConnection>
#include <QString>

class QDBusVariant;
class QDBusPendingCallWatcher;

namespace velmo {

// The colour scheme and the wish for reduced motion from the XDG desktop portal's Settings
// interface. Both are asked for without waiting at start-up and followed as they change; until
// the portal answers, and for good when there is no portal or no bus, the defaults hold (no
// preference, animations on).
class PortalDesktopAppearance final : public DesktopAppearance {
    Q_OBJECT
public:
    // Asks the desktop portal on the user's session bus.
    explicit PortalDesktopAppearance(QObject* parent = nullptr);
    // Asks `service` on `bus`; tests pass a fake portal of their own.
    PortalDesktopAppearance(const QDBusConnection& bus, const QString& service, QObject* parent = nullptr);

    ColorScheme colorScheme() const override { return m_colorScheme; }
    bool animationsEnabled() const override { return m_animationsEnabled; }

private Q_SLOTS:
    void onSettingChanged(const QString& settingNamespace, const QString& key, const QDBusVariant& value);

private:
    enum class Setting { colorScheme, animations };

    void read(Setting setting);
    void apply(Setting setting, const QVariant& value);
    bool& readPending(Setting setting);

    QDBusConnection m_bus;
    QString m_service;
    ColorScheme m_colorScheme = ColorScheme::noPreference;
    bool m_animationsEnabled = true;
    // Cleared when the setting changes before the first read came back: that reply is older
    // than what we already know and is dropped.
    bool m_colorSchemeReadPending = false;
    bool m_animationsReadPending = false;
};

} // namespace velmo
