#pragma once

#include "platform/LoginItemService.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace velmo {

class AppStore;

// Keeps starting at login and the setting `launchAtLogin` in agreement: applies the choice
// made in the guide once, lets the settings pane and the guide switch it, follows changes
// the user made in the desktop's settings, and explains the state in one sentence. When
// registration is not allowed (Velmo is not installed, or the workspace is isolated) every
// operation does nothing.
class LoginItemController : public QObject {
    Q_OBJECT
public:
    static const QString notInstalledDetail;
    static const QString approvalDetail;
    static const QString enabledDetail;
    static const QString enableFailedPrefix;
    static const QString changeFailedPrefix;

    // Without a service, the desktop's autostart folder is used.
    LoginItemController(AppStore& store, bool allowed, QObject* parent = nullptr,
                        std::shared_ptr<LoginItemService> service = nullptr);
    ~LoginItemController() override;

    bool isAllowed() const { return m_allowed; }
    LoginItemStatus status() const { return m_status; }
    std::optional<QString> error() const { return m_error; }
    // The explanation shown under the switch.
    QString detail() const;

    // Applies the first-run choice once, then refreshes.
    virtual void configure();
    // Reads the registration and lets `launchAtLogin` follow it.
    virtual void refresh();
    // The switch of the settings pane and, after the first run, of the guide.
    virtual void setEnabled(bool enabled);
    // Shows the desktop's list of startup applications; nothing unless registration is allowed.
    void openSystemSettings();

Q_SIGNALS:
    void statusChanged();
    void errorChanged();
    // Either of the above.
    void changed();

protected:
    AppStore& m_store;
    bool m_allowed;

private:
    void setStatus(LoginItemStatus status);
    void setError(const std::optional<QString>& error);

    std::shared_ptr<LoginItemService> m_service;
    LoginItemStatus m_status = LoginItemStatus::notRegistered;
    std::optional<QString> m_error;
};

} // namespace velmo
