#include "PortalDesktopAppearance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace velmo {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString interfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

// Most portal versions answer Read with a variant inside the reply's variant; a few levels are
// plenty, and a value still wrapped after them is treated as no value.
QVariant unwrapped(QVariant value)
{
    constexpr int maximumDepth = 4;
    for (int depth = 0; depth < maximumDepth; ++depth) {
        if (value.metaType() != QMetaType::fromType<QDBusVariant>())
            return value;
        value = qvariant_cast<QDBusVariant>(value).variant();
    }
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return {};
    return value;
}

// Only the portal's own type counts: a string "1" or a signed number is no preference.
ColorScheme colorSchemeFrom(const QVariant& value)
{
    if (value.metaType() != QMetaType::fromType<uint>())
        return ColorScheme::noPreference;
    switch (value.value<uint>()) {
    case 1: return ColorScheme::dark;
    case 2: return ColorScheme::light;
    default: return ColorScheme::noPreference;
    }
}

} // namespace

PortalDesktopAppearance::PortalDesktopAppearance(QObject* parent)
    : PortalDesktopAppearance(QDBusConnection::sessionBus(), portalService, parent)
{}

PortalDesktopAppearance::PortalDesktopAppearance(const QDBusConnection& bus, const QString& service, QObject* parent)
    : DesktopAppearance(parent)
    , m_bus(bus)
    , m_service(service)
{
    if (!m_bus.isConnected())
        return;
    // Naming the service means only the portal itself can deliver the signal, never another
    // client sending one under the same path. Listening before reading means no change made
    // between the two is missed.
    m_bus.connect(m_service, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    read(Setting::colorScheme);
    read(Setting::animations);
}

void PortalDesktopAppearance::read(Setting setting)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(m_service, portalPath, settingsInterface, QStringLiteral("Read"));
    if (setting == Setting::colorScheme)
        call << appearanceNamespace << colorSchemeKey;
    else
        call << interfaceNamespace << animationsKey;
    readPending(setting) = true;
    // Asked asynchronously so that a slow or absent portal never holds up the start; an
    // error (no portal, or a desktop that does not know the key) leaves the default.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, setting](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        if (!readPending(setting))
            return;
        readPending(setting) = false;
        const QDBusMessage reply = finished->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        apply(setting, reply.arguments().constFirst());
    });
}

void PortalDesktopAppearance::onSettingChanged(const QString& settingNamespace, const QString& key,
                                               const QDBusVariant& value)
{
    Setting setting;
    if (settingNamespace == appearanceNamespace && key == colorSchemeKey)
        setting = Setting::colorScheme;
    else if (settingNamespace == interfaceNamespace && key == animationsKey)
        setting = Setting::animations;
    else
        return;
    readPending(setting) = false;
    apply(setting, value.variant());
}

void PortalDesktopAppearance::apply(Setting setting, const QVariant& value)
{
    const QVariant plain = unwrapped(value);
    if (setting == Setting::colorScheme) {
        const ColorScheme scheme = colorSchemeFrom(plain);
        if (scheme == m_colorScheme)
            return;
        m_colorScheme = scheme;
        Q_EMIT colorSchemeChanged();
        return;
    }
    // Anything but a boolean says nothing about animations.
    if (plain.metaType() != QMetaType::fromType<bool>() || plain.toBool() == m_animationsEnabled)
        return;
    m_animationsEnabled = plain.toBool();
    Q_EMIT animationsEnabledChanged();
}

bool& PortalDesktopAppearance::readPending(Setting setting)
{
    return setting == Setting::colorScheme ? m_colorSchemeReadPending : m_animationsReadPending;
}

} // namespace velmo

#include "moc_PortalDesktopAppearance.cpp"
