/*
 * Stands in for the application behind its control interface, with no window, login item or hot
 * key of its own. Queries read public fields that a test sets beforehand and leave no trace, while
 * each command appends its name, and its argument if it has one, to one list, so a test can check
 * both what was asked and in what order. Only the login switch and the shortcut setup also change
 * what later queries return, either by a default or through a callback.
 */
#pragma once

#include "ui/ApplicationControl.h"

#include <QStringList>

#include <functional>

namespace velmo::test {

// The application as the Settings page and the guide see it, without a shell: it answers
// from its fields and records what it was asked.
class FakeApplicationControl final : public ApplicationControl {
public:
    bool isolated = false;
    bool allowed = true;
    LoginItemStatus status = LoginItemStatus::notRegistered;
    QString detail = QStringLiteral("Starts at login.");
    std::optional<QString> error;
    // What a change of the login switch does: by default the registration follows it.
    std::function<void(bool)> onSetStartsAtLogin;
    QString shortcuts = QStringLiteral("Ctrl+Alt+Space opens quick capture.");
    // What registering the shortcuts again reports.
    std::function<QString()> onConfigureShortcuts;
    QStringList calls;

    bool isIsolated() const override { return isolated; }
    bool loginItemAllowed() const override { return allowed; }
    LoginItemStatus loginItemStatus() const override { return status; }
    // An error takes the place of the normal detail, so while one is set this and loginItemError()
    // give the same text.
    QString loginItemDetail() const override { return error.value_or(detail); }
    // With a callback set, `status` stays as it was unless the callback changes it. The signal
    // comes last in both cases, so a listener that queries again sees the new state.
    void setStartsAtLogin(bool enabled) override
    {
        calls << QStringLiteral("setStartsAtLogin %1").arg(enabled);
        if (onSetStartsAtLogin)
            onSetStartsAtLogin(enabled);
        else
            status = enabled ? LoginItemStatus::enabled : LoginItemStatus::notRegistered;
        Q_EMIT loginItemChanged();
    }
    std::optional<QString> loginItemError() const override { return error; }
    void openLoginItemSettings() override { calls << QStringLiteral("openLoginItemSettings"); }
    QString shortcutStatus() const override { return shortcuts; }
    // Without a callback the status text stays the same and only the call is recorded.
    void configureShortcuts() override
    {
        calls << QStringLiteral("configureShortcuts");
        if (onConfigureShortcuts)
            shortcuts = onConfigureShortcuts();
    }
    void showGuide() override { calls << QStringLiteral("showGuide"); }
    bool isGuideShowing() const override { return false; }
    void closeGuide() override { calls << QStringLiteral("closeGuide"); }
    void finishGuide() override { calls << QStringLiteral("finishGuide"); }
    void openSection(WorkspaceSection section) override { calls << QStringLiteral("openSection ") + rawValue(section); }
    void closePanel() override { calls << QStringLiteral("closePanel"); }
    void useLargeDashboardSize() override { calls << QStringLiteral("useLargeDashboardSize"); }
    void resetDashboardSize() override { calls << QStringLiteral("resetDashboardSize"); }
    void quit() override { calls << QStringLiteral("quit"); }
};

} // namespace velmo::test
