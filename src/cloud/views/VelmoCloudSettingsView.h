#pragma once

#include "CloudSettingsText.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

class QPushButton;

namespace velmo {

class UrlOpener;
class VelmoCloudController;

// The cloud account section of the Settings page and of the guide's connections step: what the
// cloud controller says of the account and of this computer's sync, and the actions that fit.
// Every action that merges or replaces a workspace, or signs out, is confirmed first. The
// section keeps no account logic: it redraws from the controller's published state, which is
// also where every outcome of what it starts shows.
class VelmoCloudSettingsView : public QWidget {
    Q_OBJECT
public:
    using Choice = CloudSettingsText::Choice;

    struct Actions {
        // Commits the edit in progress before the workspace is read or replaced.
        std::function<void()> beforeAction;
        // Starts the browser sign-in (it may close the window the section is in).
        std::function<void()> signIn;
    };

    VelmoCloudSettingsView(VelmoCloudController& cloud, Actions actions, UrlOpener& opener, QWidget* parent = nullptr);

    // The question waiting for an answer; none while no confirmation is shown.
    std::optional<Choice> confirmation() const { return m_confirmation; }
    QMessageBox* confirmationSheet() const { return m_sheet; }
    // Answers the open question as its Continue button does.
    void confirm();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void ask(Choice choice);
    void run(Choice choice);
    void openAccount();
    void openBackups();
    QPushButton* button(const QString& label, bool bordered, int pixels, QWidget* parent);

    QPointer<VelmoCloudController> m_cloud;
    Actions m_actions;
    UrlOpener& m_opener;
    std::optional<Choice> m_confirmation;
    QPointer<QMessageBox> m_sheet;

    QPushButton* m_account = nullptr;
    QWidget* m_signedIn = nullptr;
    QWidget* m_signedOut = nullptr;
    QLabel* m_email = nullptr;
    QPushButton* m_signInAgain = nullptr;
    QPushButton* m_shareCalendar = nullptr;
    QWidget* m_connectedRow = nullptr;
    QPushButton* m_keepComputer = nullptr;
    QPushButton* m_keepCloud = nullptr;
    QPushButton* m_syncNow = nullptr;
    QPushButton* m_signOutInRow = nullptr;
    QWidget* m_unconnectedColumn = nullptr;
    QPushButton* m_connectComputer = nullptr;
    QPushButton* m_connectCloud = nullptr;
    QPushButton* m_signOutInColumn = nullptr;
    QPushButton* m_signIn = nullptr;
    QLabel* m_registration = nullptr;
    QPushButton* m_returnToLocal = nullptr;
    QPushButton* m_cancelSignIn = nullptr;
    QPushButton* m_showBackups = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_lastSynced = nullptr;
};

} // namespace velmo
