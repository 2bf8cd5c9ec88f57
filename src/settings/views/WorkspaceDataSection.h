#pragma once

#include "store/VelmoArchive.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace velmo {

class ImportReviewSheet;
class RecoveryView;
class SettingsSwitch;
class ViewContext;
struct SettingsServices;

// The Recovery section of the productivity settings: the recovery banner while the saved
// workspace could not be read, the recently deleted items, the backups folder, export, import
// after a review, and one status line that reports how the last of them went.
class WorkspaceDataSection : public QWidget {
    Q_OBJECT
public:
    WorkspaceDataSection(ViewContext& views, SettingsServices& services, QWidget* parent = nullptr);

    QString message() const { return m_message; }
    QLabel* statusLine() const { return m_status; }
    QWidget* recoveryBanner() const { return m_banner; }
    QPushButton* recentlyDeletedButton() const { return m_deleted; }
    SettingsSwitch* includeClipboardSwitch() const { return m_includeClipboard; }
    RecoveryView* recoverySheet() const { return m_recoverySheet; }
    ImportReviewSheet* reviewSheet() const { return m_reviewSheet; }

    void reviewLatestBackup();
    void showOriginalFiles();
    void openRecentlyDeleted();
    void showBackups();
    void exportWorkspace();
    void importArchive();
    // Imports the archive under review.
    void confirmImport();

private:
    void refresh();
    void setMessage(const QString& message);
    void review(VelmoArchive archive);

    QPointer<ViewContext> m_views;
    SettingsServices& m_services;
    QString m_message;
    QWidget* m_banner = nullptr;
    QPushButton* m_deleted = nullptr;
    SettingsSwitch* m_includeClipboard = nullptr;
    QLabel* m_status = nullptr;
    QPointer<RecoveryView> m_recoverySheet;
    QPointer<ImportReviewSheet> m_reviewSheet;
};

} // namespace velmo
