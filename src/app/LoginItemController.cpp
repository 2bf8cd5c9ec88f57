/*
 * Keeps the launchAtLogin setting in step with what the login item service reports. First-time
 * setup and the user's switch both ask the service for a change, then call refresh(), which reads
 * the real status back and corrects the setting. Failures arrive as exceptions and are kept as
 * text for detail(). When the controller is not allowed, these operations return without touching
 * the service or the settings.
 */
#include "LoginItemController.h"

#include "platform/linux/XdgAutostartLoginItemService.h"
#include "store/AppStore.h"

#include <exception>

namespace velmo {

const QString LoginItemController::notInstalledDetail = QStringLiteral("Install Velmo to enable automatic startup.");
const QString LoginItemController::approvalDetail =
    QStringLiteral("Allow Velmo in your desktop’s settings → General → Login Items.");
const QString LoginItemController::enabledDetail =
    QStringLiteral("Velmo starts quietly in the tray and beside the notch when you log in to this computer.");
const QString LoginItemController::enableFailedPrefix = QStringLiteral("Couldn’t enable startup: ");
const QString LoginItemController::changeFailedPrefix = QStringLiteral("Couldn’t change startup: ");

namespace {

QString reason(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

LoginItemController::LoginItemController(AppStore& store, bool allowed, QObject* parent,
                                         std::shared_ptr<LoginItemService> service)
    : QObject(parent)
    , m_store(store)
    , m_allowed(allowed)
    , m_service(service ? std::move(service) : std::make_shared<XdgAutostartLoginItemService>())
{
    // Either specific signal also raises changed, so a listener needs just the one.
    connect(this, &LoginItemController::statusChanged, this, &LoginItemController::changed);
    connect(this, &LoginItemController::errorChanged, this, &LoginItemController::changed);
}

LoginItemController::~LoginItemController() = default;

QString LoginItemController::detail() const
{
    // The order sets the priority: not being allowed hides an error, and an error hides the
    // approval hint.
    if (!m_allowed)
        return notInstalledDetail;
    if (m_error)
        return *m_error;
    if (m_status == LoginItemStatus::requiresApproval)
        return approvalDetail;
    return enabledDetail;
}

void LoginItemController::openSystemSettings()
{
    if (m_allowed)
        m_service->openSettings();
}

void LoginItemController::configure()
{
    if (!m_allowed)
        return;
    if (!m_store.settings().current().loginItemSetupComplete) {
        // Marked complete before registering, so a failed attempt is not repeated by a later
        // configure().
        m_store.settings().update([](Settings& s) { s.loginItemSetupComplete = true; });
        if (m_store.settings().current().launchAtLogin) {
            const LoginItemStatus current = m_service->status();
            // An item that is already enabled or awaiting approval is left as it is.
            if (current == LoginItemStatus::notRegistered || current == LoginItemStatus::notFound) {
                try {
                    m_service->registerItem();
                } catch (const std::exception& e) {
                    setError(enableFailedPrefix + reason(e));
                }
            }
        }
    }
    // After a failed registration this turns launchAtLogin off if the service does not report
    // enabled. The error text stays, since refresh() does not clear it.
    refresh();
}

void LoginItemController::refresh()
{
    if (!m_allowed)
        return;
    setStatus(m_service->status());
    // Awaiting approval counts as off, so the setting is true just when the service reports
    // enabled.
    const bool enabled = m_status == LoginItemStatus::enabled;
    if (m_store.settings().current().launchAtLogin != enabled)
        m_store.settings().update([enabled](Settings& s) { s.launchAtLogin = enabled; });
}

void LoginItemController::setEnabled(bool enabled)
{
    if (!m_allowed)
        return;
    // Each attempt starts without the previous error, so the text describes the latest one.
    setError(std::nullopt);
    m_store.settings().update([](Settings& s) { s.loginItemSetupComplete = true; });
    try {
        const LoginItemStatus current = m_service->status();
        if (enabled) {
            // Registering cannot grant the approval, so the desktop's settings are opened instead.
            if (current == LoginItemStatus::requiresApproval) {
                m_service->openSettings();
                refresh();
                return;
            }
            if (m_service->status() == LoginItemStatus::enabled) {
                refresh();
                return;
            }
            m_service->registerItem();
        } else if (current == LoginItemStatus::enabled) {
            // An item still awaiting approval is removed too, in the branch below; in other states
            // there is nothing to unregister.
            m_service->unregisterItem();
        } else if (m_service->status() == LoginItemStatus::requiresApproval) {
            m_service->unregisterItem();
        } else {
            refresh();
            return;
        }
    } catch (const std::exception& e) {
        setError(changeFailedPrefix + reason(e));
    }
    // Reached after success and failure alike, so the switch shows what the service reports, not
    // what was asked for.
    refresh();
}

void LoginItemController::setStatus(LoginItemStatus status)
{
    // Signals are sent for real changes only, so repeated refreshes stay quiet.
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void LoginItemController::setError(const std::optional<QString>& error)
{
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

} // namespace velmo

#include "moc_LoginItemController.cpp"
