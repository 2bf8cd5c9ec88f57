#include "LinuxSystemEvents.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace velmo {

namespace {

const QString loginService = QStringLiteral("org.freedesktop.login1");
const QString loginManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString loginManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString loginSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

struct ScreenSaverService {
    const char* service;
    const char* path;
    const char* interfaceName;
};

// KDE, Xfce and most others offer the freedesktop name; GNOME Shell its own.
constexpr ScreenSaverService screenSavers[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
};

} // namespace

LinuxSystemEvents::LinuxSystemEvents(QObject* parent)
    : LinuxSystemEvents(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), parent)
{}

LinuxSystemEvents::LinuxSystemEvents(const QDBusConnection& systemBus, const QDBusConnection& sessionBus,
                                     QObject* parent)
    : SystemEvents(parent)
    , m_systemBus(systemBus)
    , m_sessionBus(sessionBus)
{
    watchLogin();
    watchScreenSavers();
}

void LinuxSystemEvents::watchLogin()
{
    if (!m_systemBus.isConnected())
        return;
    // Naming the service means only logind itself can deliver these signals; the match
    // follows the name, so a logind that starts later is heard too.
    m_systemBus.connect(loginService, loginManagerPath, loginManagerInterface, QStringLiteral("PrepareForSleep"), this,
                        SLOT(onPrepareForSleep(bool)));

    // Our session: the one the login manager gave us, else logind's "auto", which is the
    // caller's session or, for a process started outside one, the user's graphical session.
    QString sessionId = qEnvironmentVariable("XDG_SESSION_ID");
    if (sessionId.isEmpty())
        sessionId = QStringLiteral("auto");
    QDBusMessage call = QDBusMessage::createMethodCall(loginService, loginManagerPath, loginManagerInterface,
                                                       QStringLiteral("GetSession"));
    call << sessionId;
    // Asked asynchronously so that a slow or absent logind never holds up the start.
    auto* watcher = new QDBusPendingCallWatcher(m_systemBus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *finished;
        if (reply.isError())
            return;
        const QString path = reply.value().path();
        if (!path.isEmpty() && path != QLatin1String("/"))
            watchSession(path);
    });
}

void LinuxSystemEvents::watchSession(const QString& path)
{
    m_sessionPath = path;
    m_systemBus.connect(loginService, path, loginSessionInterface, QStringLiteral("Lock"), this, SLOT(onSessionLock()));
    m_systemBus.connect(loginService, path, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                        SLOT(onSessionPropertiesChanged(QString, QVariantMap, QStringList)));
}

void LinuxSystemEvents::watchScreenSavers()
{
    if (!m_sessionBus.isConnected())
        return;
    for (const ScreenSaverService& saver : screenSavers) {
        m_sessionBus.connect(QString::fromLatin1(saver.service), QString::fromLatin1(saver.path),
                             QString::fromLatin1(saver.interfaceName), QStringLiteral("ActiveChanged"), this,
                             SLOT(onScreenSaverActiveChanged(bool)));
    }
}

void LinuxSystemEvents::onPrepareForSleep(bool start)
{
    // The same signal with false announces the wake-up.
    if (start)
        Q_EMIT willSleep();
    else
        Q_EMIT didWake();
}

void LinuxSystemEvents::onSessionLock()
{
    Q_EMIT sessionResigned();
}

void LinuxSystemEvents::onSessionPropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                                   const QStringList& /*invalidated*/)
{
    if (interfaceName != loginSessionInterface)
        return;
    const auto active = changed.constFind(QStringLiteral("Active"));
    if (active == changed.constEnd() || active->metaType().id() != QMetaType::Bool)
        return;
    if (!active->toBool())
        Q_EMIT sessionResigned();
}

void LinuxSystemEvents::onScreenSaverActiveChanged(bool active)
{
    if (active)
        Q_EMIT sessionResigned();
}

} // namespace velmo

#include "moc_LinuxSystemEvents.cpp"
