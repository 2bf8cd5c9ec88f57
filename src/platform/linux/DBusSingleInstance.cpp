#include "DBusSingleInstance.h"

#include "common/Sha256.h"

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFileInfo>

#include <optional>

namespace velmo {

const QString DBusSingleInstance::objectPath = QStringLiteral("/local/velmo/focus/Instance");
const QString DBusSingleInstance::interfaceName = QStringLiteral("local.velmo.focus.Instance");

namespace {

// The object later launches call. It only passes their requests on; the session bus admits
// no other user's processes, so every caller is the user's own launch.
class InstanceEndpoint : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "local.velmo.focus.Instance")

public:
    explicit InstanceEndpoint(SingleInstance* owner) : QObject(owner), m_owner(owner) {}

public Q_SLOTS:
    Q_SCRIPTABLE void OpenLinks(const QStringList& links)
    {
        // An empty list only confirms that this instance answers.
        if (!links.isEmpty())
            Q_EMIT m_owner->linksReceived(links);
    }
    Q_SCRIPTABLE void Reopen() { Q_EMIT m_owner->reopenRequested(); }

private:
    SingleInstance* m_owner;
};

// The folder's absolute path with symbolic links resolved. The folder may not exist yet, so
// the deepest existing ancestor is resolved and the rest appended as written.
QString resolvedFolder(const QString& path)
{
    QString existing = QDir::cleanPath(QDir(path).absolutePath());
    QStringList missing;
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/")) {
        missing.prepend(QFileInfo(existing).fileName());
        existing = QFileInfo(existing).path();
    }
    QString resolved = QFileInfo(existing).canonicalFilePath();
    if (resolved.isEmpty())
        resolved = existing;
    for (const QString& part : missing) {
        if (!resolved.endsWith(QLatin1Char('/')))
            resolved += QLatin1Char('/');
        resolved += part;
    }
    return resolved;
}

} // namespace

std::unique_ptr<SingleInstance> SingleInstance::create()
{
    return std::make_unique<DBusSingleInstance>();
}

DBusSingleInstance::DBusSingleInstance(QDBusConnection bus, QObject* parent)
    : SingleInstance(parent)
    , m_bus(std::move(bus))
{}

DBusSingleInstance::~DBusSingleInstance()
{
    if (!m_service.isEmpty())
        m_bus.interface()->unregisterService(m_service);
    if (m_endpoint)
        m_bus.unregisterObject(objectPath);
}

QString DBusSingleInstance::serviceName(const QString& dataDirectory)
{
    const QString digest = sha256Hex(resolvedFolder(dataDirectory).toUtf8());
    return QStringLiteral("local.velmo.focus.i") + digest.left(16);
}

SingleInstance::Claim DBusSingleInstance::claim(const QString& dataDirectory, const Request& request)
{
    if (!m_bus.isConnected() || !m_bus.interface())
        return Claim::unchecked;
    const QString service = serviceName(dataDirectory);
    // The object is in place before the name is taken, so no call can find the name alone.
    if (!m_endpoint) {
        auto* endpoint = new InstanceEndpoint(this);
        if (!m_bus.registerObject(objectPath, endpoint, QDBusConnection::ExportScriptableSlots)) {
            delete endpoint;
            return Claim::unchecked;
        }
        m_endpoint = endpoint;
    }
    // An owner that is just ending frees its name between our attempt and our call; then
    // the name is tried again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_bus.interface()->registerService(
            service, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
        if (!reply.isValid()) {
            // The bus refused the name itself: no check is possible.
            m_bus.unregisterObject(objectPath);
            delete m_endpoint;
            m_endpoint = nullptr;
            return Claim::unchecked;
        }
        if (reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            m_service = service;
            return Claim::owner;
        }
        const bool reopen = request.links.isEmpty() && request.reopen;
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, objectPath, interfaceName, reopen ? QStringLiteral("Reopen") : QStringLiteral("OpenLinks"));
        if (!reopen)
            call << request.links;
        const QDBusMessage answer = m_bus.call(call, QDBus::Block);
        if (answer.type() == QDBusMessage::ReplyMessage)
            return Claim::handedOver;
        const QString error = answer.errorName();
        if (error != QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
            && error != QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
            return Claim::unanswered;
    }
    return Claim::unanswered;
}

} // namespace velmo

#include "DBusSingleInstance.moc"

#include "moc_DBusSingleInstance.cpp"
