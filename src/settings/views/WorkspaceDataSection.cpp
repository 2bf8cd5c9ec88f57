/*
 * Offers recovery, backups, export and import of the workspace, and shows each outcome in one
 * status line. A backup and a chosen archive file take the same path: `review` opens a sheet on
 * the archive, and only its confirmation makes `confirmImport` change the store. The file choosers
 * answer through callbacks, which first check that the section still exists. Changes of the
 * deleted items and of the recovery state come back through `refresh`, while the store's errors go
 * to the review sheet.
 */
#include "WorkspaceDataSection.h"

#include "ImportReviewSheet.h"
#include "RecoveryView.h"
#include "SettingsServices.h"
#include "ui/SettingsControls.h"

#include "platform/FileChooser.h"
#include "platform/UrlOpener.h"
#include "settings/SettingsText.h"
#include "store/AppStore.h"
#include "ui/EditingSessions.h"
#include "ui/ViewContext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace velmo {

namespace {

const QStringList archiveTypes = {QStringLiteral("application/json")};

} // namespace

WorkspaceDataSection::WorkspaceDataSection(ViewContext& views, SettingsServices& services, QWidget* parent)
    : QWidget(parent)
    , m_views(&views)
    , m_services(services)
{
    AppStore& store = views.store();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(SettingsControls::sectionTitle(SettingsText::recovery, this));

    m_banner = new QWidget(this);
    auto* banner = new QVBoxLayout(m_banner);
    banner->setContentsMargins(0, 0, 0, 0);
    banner->addWidget(SettingsControls::caption(SettingsText::recoveryBanner, m_banner));
    auto* bannerButtons = new QHBoxLayout;
    auto* latest = SettingsControls::button(SettingsText::reviewLatestBackup, m_banner);
    connect(latest, &QPushButton::clicked, this, &WorkspaceDataSection::reviewLatestBackup);
    bannerButtons->addWidget(latest);
    auto* original = SettingsControls::button(SettingsText::showOriginalFiles, m_banner);
    connect(original, &QPushButton::clicked, this, &WorkspaceDataSection::showOriginalFiles);
    bannerButtons->addWidget(original);
    bannerButtons->addStretch(1);
    banner->addLayout(bannerButtons);
    column->addWidget(m_banner);

    m_deleted = SettingsControls::button(QString(), this);
    connect(m_deleted, &QPushButton::clicked, this, &WorkspaceDataSection::openRecentlyDeleted);
    column->addWidget(m_deleted, 0, Qt::AlignLeft);
    column->addWidget(SettingsControls::caption(SettingsText::recentlyDeletedCaption, this));

    auto* actions = new QHBoxLayout;
    auto* backups = SettingsControls::button(SettingsText::showBackups, this);
    connect(backups, &QPushButton::clicked, this, &WorkspaceDataSection::showBackups);
    actions->addWidget(backups);
    auto* exporting = SettingsControls::button(SettingsText::exportButton, this);
    connect(exporting, &QPushButton::clicked, this, &WorkspaceDataSection::exportWorkspace);
    actions->addWidget(exporting);
    auto* importing = SettingsControls::button(SettingsText::importButton, this);
    connect(importing, &QPushButton::clicked, this, &WorkspaceDataSection::importArchive);
    actions->addWidget(importing);
    actions->addStretch(1);
    column->addLayout(actions);

    m_includeClipboard = SettingsControls::addSwitchLine(SettingsText::includeClipboard, column, this);

    m_status = SettingsControls::caption(QString(), this);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Hidden until `setMessage` has something to say.
    m_status->hide();
    column->addWidget(m_status);
    column->addWidget(SettingsControls::divider(this));

    connect(&store, &AppStore::deletedItemsChanged, this, &WorkspaceDataSection::refresh);
    connect(&store, &AppStore::recoveryRequiredChanged, this, &WorkspaceDataSection::refresh);
    // Passes a changed error on to the review sheet only while there is one. The status line is
    // not touched here.
    connect(&store, &AppStore::lastErrorChanged, this, [this] {
        if (m_reviewSheet && m_views)
            m_reviewSheet->showError(m_views->store().lastError());
    });
    refresh();
}

// The banner appears only while the store requires recovery; the button's text carries the current
// number of deleted items.
void WorkspaceDataSection::refresh()
{
    if (!m_views)
        return;
    const AppStore& store = m_views->store();
    m_banner->setVisible(store.recoveryRequired());
    m_deleted->setText(SettingsText::recentlyDeletedButton(qsizetype(store.deletedItems().size())));
}

// An empty message hides the line, so it takes up no space in the column.
void WorkspaceDataSection::setMessage(const QString& message)
{
    m_message = message;
    m_status->setText(message);
    m_status->setVisible(!message.isEmpty());
}

void WorkspaceDataSection::reviewLatestBackup()
{
    if (!m_views)
        return;
    // Having no backup is an ordinary outcome, told in the status line without opening a sheet.
    std::optional<VelmoArchive> latest = m_views->store().latestRecoveryArchive();
    if (!latest) {
        setMessage(SettingsText::noBackupFound);
        return;
    }
    review(std::move(*latest));
}

void WorkspaceDataSection::showOriginalFiles()
{
    if (m_views)
        m_services.opener.open(QUrl::fromLocalFile(m_views->store().files().directory()));
}

void WorkspaceDataSection::openRecentlyDeleted()
{
    if (!m_views)
        return;
    // Edits in progress are flushed before the sheet opens; export and import do the same before
    // their choosers.
    m_views->editing().flushEditing();
    // There is one recovery sheet at a time: a second click brings the open one forward.
    if (m_recoverySheet) {
        m_recoverySheet->raise();
        m_recoverySheet->activateWindow();
        return;
    }
    m_recoverySheet = new RecoveryView(m_views->store(), this);
    m_recoverySheet->open();
}

void WorkspaceDataSection::showBackups()
{
    if (!m_views)
        return;
    AppStore& store = m_views->store();
    // Today's backup is written now rather than after the once-a-minute wait.
    store.files().clearLastBackupAt();
    // The save has to come after the time of the last backup is cleared and before the folder
    // opens. It waits for the writing to finish, so the file manager is not opened on a folder
    // still being written.
    store.saveAndWait();
    m_services.opener.open(QUrl::fromLocalFile(store.files().backupsDirectory()));
}

void WorkspaceDataSection::exportWorkspace()
{
    if (!m_views)
        return;
    m_views->editing().flushEditing();
    // The chooser's answer may come after the section is gone. The callback holds this guarded
    // pointer instead of `this`, and does nothing if the section or its context no longer exists,
    // or if no path was chosen.
    QPointer self(this);
    m_services.chooser.chooseFileToSave({SettingsText::exportMessage, SettingsText::exportFileName, archiveTypes, this},
                                        [self](std::optional<QString> path) {
                                            if (!self || !self->m_views || !path)
                                                return;
                                            try {
                                                // Whether the clipboard is included is read when the
                                                // path arrives, so the switch counts as it stands
                                                // then, not as it stood when the chooser opened.
                                                self->m_views->store().exportArchive(
                                                    *path, self->m_includeClipboard->isChecked());
                                                self->setMessage(SettingsText::exportSaved);
                                            } catch (...) {
                                                // The reason is not shown: the sentence says what to do.
                                                self->setMessage(SettingsText::exportFailed);
                                            }
                                        });
}

void WorkspaceDataSection::importArchive()
{
    if (!m_views)
        return;
    m_views->editing().flushEditing();
    QPointer self(this);
    m_services.chooser.chooseFileToOpen({SettingsText::importMessage, archiveTypes, {}, this},
                                        [self](std::optional<QString> path) {
                                            if (!self || !self->m_views || !path)
                                                return;
                                            try {
                                                // Reading the archive does not touch this section's
                                                // store. An exception while reading, or while the
                                                // sheet is being made, ends in the same message.
                                                self->review(AppStore::readArchive(*path));
                                            } catch (...) {
                                                self->setMessage(SettingsText::unreadableArchive);
                                            }
                                        });
}

// Callers must have checked `m_views`, as both do, because it is used here without a test. A
// review still open is closed first, so two archives never wait for confirmation together. The
// archive is moved into the sheet, which holds it until `confirmImport` asks for it.
void WorkspaceDataSection::review(VelmoArchive archive)
{
    if (m_reviewSheet)
        m_reviewSheet->close();
    m_reviewSheet = new ImportReviewSheet(std::move(archive), this);
    // An error the store already holds is shown from the start, since the signal reports only
    // later changes.
    m_reviewSheet->showError(m_views->store().lastError());
    connect(m_reviewSheet, &ImportReviewSheet::confirmed, this, &WorkspaceDataSection::confirmImport);
    m_reviewSheet->open();
}

void WorkspaceDataSection::confirmImport()
{
    if (!m_views || !m_reviewSheet)
        return;
    AppStore& store = m_views->store();
    // The error is read after the import, so it reflects the state the import left. With 3 items
    // imported and no error, the line shows the message for 3 and the sheet is accepted; with an
    // error, its text replaces that message and the sheet stays open.
    const int imported = store.importArchive(m_reviewSheet->archive());
    const std::optional<QString> error = store.lastError();
    setMessage(error ? *error : SettingsText::importedMessage(imported));
    if (error) {
        // The sheet stays, with the error at its foot, to try again or cancel.
        m_reviewSheet->showError(error);
        return;
    }
    m_reviewSheet->accept();
}

} // namespace velmo

#include "moc_WorkspaceDataSection.cpp"
