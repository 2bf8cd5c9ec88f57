#pragma once

#include "AppPage.h"

#include "platform/LoginItemService.h"

#include <QObject>
#include <QString>

#include <optional>

namespace velmo {

// What the application as a whole offers the Settings page, the guide and the subsystems:
// starting at login, the global shortcuts, the guide, quitting, and the dashboard's sections.
// The shell implements it.
class ApplicationControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // An isolated workspace (`--data-directory`): no login item, no global shortcuts.
    virtual bool isIsolated() const = 0;

    // ---- Starting at login
    // Whether this Velmo may register at login at all (an installed one, not isolated).
    virtual bool loginItemAllowed() const = 0;
    virtual LoginItemStatus loginItemStatus() const = 0;
    // The sentence shown under the switch.
    virtual QString loginItemDetail() const = 0;
    // The Settings page's switch.
    virtual void setStartsAtLogin(bool enabled) = 0;
    // What the last change of the switch failed with; none after one that succeeded.
    virtual std::optional<QString> loginItemError() const = 0;
    // The desktop's own list of startup applications, where a registration awaiting approval
    // is allowed.
    virtual void openLoginItemSettings() = 0;

    // ---- Global shortcuts
    // The sentence about the global shortcuts shown by the settings and the guide.
    virtual QString shortcutStatus() const = 0;
    // Registers the global shortcuts again after their settings changed.
    virtual void configureShortcuts() = 0;

    // ---- The guide
    virtual void showGuide() = 0;
    virtual bool isGuideShowing() const = 0;
    virtual void closeGuide() = 0;
    // The guide's finish button.
    virtual void finishGuide() = 0;

    // ---- The dashboard and the application
    // Opens the dashboard on one of the Tasks page's sections.
    virtual void openSection(WorkspaceSection section) = 0;
    // Closes the dashboard as its close button does.
    virtual void closePanel() = 0;
    // Remembers a large dashboard size, as if the user had resized it, and shows it so.
    virtual void useLargeDashboardSize() = 0;
    // Forgets the remembered size and shows the dashboard at its default size again.
    virtual void resetDashboardSize() = 0;
    // Quits through the normal termination, which the subsystems may delay or refuse.
    virtual void quit() = 0;

Q_SIGNALS:
    // The login item's status or its error changed.
    void loginItemChanged();
};

} // namespace velmo
