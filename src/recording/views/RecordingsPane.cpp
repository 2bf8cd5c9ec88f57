#include "RecordingsPane.h"

#include "RecordingControls.h"
#include "RecordingLocalModels.h"
#include "RecordingPageModels.h"

#include "common/AsyncOutcome.h"
#include "recording/RecordingAccount.h"
#include "recording/RecordingController.h"
#include "ui/DashboardControls.h"
#include "ui/LiteralText.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace velmo {

namespace {

RecordingsPaneModel::State paneState(const RecordingController& controller)
{
    const RecordingCloudLibrary& cloud = controller.cloudRecordings();
    RecordingsPaneModel::State state;
    state.phase = controller.phase();
    state.setupVisible = controller.setupVisible();
    state.studioEditing = controller.studioEditingID().has_value();
    state.localPreviewSet = cloud.localPreviewID().has_value();
    const std::vector<VelmoRecording> pending = controller.pendingRecordings();
    state.pendingRecordings = !pending.empty();
    state.localPreviewPending =
        cloud.localPreviewID() && std::any_of(pending.begin(), pending.end(), [&](const VelmoRecording& entry) {
            return entry.id == *cloud.localPreviewID();
        });
    state.previewSet = cloud.preview().has_value();
    state.libraryError = controller.libraryError();
    state.signedIn = controller.isSignedIn();
    state.error = controller.error();
    state.message = controller.message();
    return state;
}

QVBoxLayout* place(QVBoxLayout* column)
{
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // An empty place takes no room (and no spacing beside it).
    holder->hide();
    column->addWidget(holder);
    return layout;
}

} // namespace

RecordingsPane::RecordingsPane(Services services, QWidget* parent) : QWidget(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("recordingsPane"));
    setAccessibleName(QStringLiteral("Recordings"));
}

RecordingsPane::~RecordingsPane() = default;

QWidget* RecordingsPane::slotView(const QString& id) const
{
    const auto found = m_views.find(id);
    return found == m_views.end() || found->second->isHidden() ? nullptr : found->second;
}

void RecordingsPane::build()
{
    m_controller = &m_services.controller();
    RecordingController& controller = *m_controller;
    // Each part of the controller redraws what shows it; a hidden page reads nothing and
    // catches up when it appears.
    const auto whileShown = [this](void (RecordingsPane::*redraw)()) {
        return [this, redraw] {
            if (m_shown)
                (this->*redraw)();
        };
    };
    for (void (RecordingsPane::*redraw)() :
         {&RecordingsPane::refreshHeader, &RecordingsPane::refreshPlaces, &RecordingsPane::refreshStatus})
        connect(&controller, &RecordingController::changed, this, whileShown(redraw));
    for (void (RecordingsPane::*redraw)() : {&RecordingsPane::refreshHeader, &RecordingsPane::refreshPlaces})
        connect(&controller.take(), &RecordingTake::changed, this, whileShown(redraw));
    for (void (RecordingsPane::*redraw)() : {&RecordingsPane::refreshHeader, &RecordingsPane::refreshPlaces})
        connect(&controller.studio(), &RecordingStudioSession::changed, this, whileShown(redraw));
    for (void (RecordingsPane::*redraw)() :
         {&RecordingsPane::refreshHeader, &RecordingsPane::refreshPlaces, &RecordingsPane::refreshLibraryError})
        connect(&controller.cloudRecordings(), &RecordingCloudLibrary::changed, this, whileShown(redraw));
    connect(&controller.account(), &RecordingAccount::changed, this, whileShown(&RecordingsPane::refreshLibraryError));
    // The screens and windows are listed again whenever Velmo becomes active while the page
    // is shown: a window opened meanwhile is offered.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (m_shown && state == Qt::ApplicationActive)
            m_controller->loadSources(false);
    });

    auto* columnWidget = new QWidget;
    columnWidget->setMaximumWidth(1050);
    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(28);

    // The header: the title, Refresh and New recording.
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Recordings"));
    title->setFont(DashboardControls::sizedFont(font(), 28, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    m_refresh = new RecordingButton(QString(), QStringLiteral("arrow.clockwise"), false, false);
    m_refresh->setAccessibleName(QStringLiteral("Refresh recordings"));
    m_refresh->setToolTip(QStringLiteral("Refresh recordings"));
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { startDetached(m_controller->loadLibrary()); });
    m_newRecording = new RecordingButton(QStringLiteral("New recording"), QStringLiteral("plus"), true, false);
    connect(m_newRecording, &QAbstractButton::clicked, this, [this] {
        m_controller->closePreview();
        m_controller->setSetupVisible(true);
    });
    header->addWidget(m_refresh);
    header->addWidget(m_newRecording);
    column->addLayout(header);

    m_takePlace = place(column);
    m_mainPlace = place(column);

    m_libraryError = new QLabel;
    // The cloud's sentence is shown as it stands, never read as markup.
    m_libraryError->setTextFormat(Qt::PlainText);
    m_libraryError->setFont(DashboardControls::sizedFont(font(), 13));
    m_libraryError->setWordWrap(true);
    column->addWidget(m_libraryError);
    m_libraryRetry = new RecordingButton(QString(), QString(), false, false);
    connect(m_libraryRetry, &QAbstractButton::clicked, this, [this] {
        if (m_controller->isSignedIn())
            startDetached(m_controller->loadLibrary());
        else
            m_controller->account().signIn();
    });
    column->addWidget(m_libraryRetry, 0, Qt::AlignLeft);

    m_localPlace = place(column);

    m_status = new QLabel;
    m_status->setTextFormat(Qt::PlainText);
    m_status->setFont(DashboardControls::sizedFont(font(), 13));
    m_status->setWordWrap(true);
    column->addWidget(m_status);
    column->addStretch(1);

    auto* centred = new QWidget;
    auto* centring = new QHBoxLayout(centred);
    centring->setContentsMargins(0, 0, 0, 0);
    // The column is at most 1,050 wide and stands in the middle of a wider page.
    centring->addWidget(columnWidget);
    QScrollArea* scroll = DashboardControls::listScrollArea(centred, this);
    // It takes the focus for Page Up, Page Down, Home and End: a screen reader names it.
    scroll->setAccessibleName(QStringLiteral("Recordings"));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
}

void RecordingsPane::showIn(QVBoxLayout* place, const QString& id, Qt::Alignment alignment)
{
    QWidget* holder = place->parentWidget();
    QWidget* shown = nullptr;
    if (!id.isEmpty()) {
        const auto made = m_views.find(id);
        if (made != m_views.end()) {
            shown = made->second;
        } else if (const RecordingsPaneSlots::Slot* slot = m_services.slots ? m_services.slots->find(id) : nullptr) {
            UrlOpener& opener = *m_services.opener;
            shown = slot->make(
                {.controller = *m_controller,
                 .opener = opener,
                 .askDiscard = [this] { askDiscard(); },
                 .askDelete = [this](const CloudRecording& recording) { askDelete(recording); },
                 .askDiscardLocal = [this](const VelmoRecording& recording) { askDiscardLocal(recording); }},
                holder);
            shown->hide();
            place->addWidget(shown, 0, alignment);
            m_views.emplace(id, shown);
        }
    }
    for (int index = 0; index < place->count(); ++index)
        if (QWidget* view = place->itemAt(index)->widget(); view && view != shown)
            view->hide();
    if (shown)
        shown->show();
    holder->setVisible(shown != nullptr);
}

void RecordingsPane::refreshHeader()
{
    RecordingController& controller = *m_controller;
    m_refresh->setEnabled(!controller.libraryLoading());
    m_newRecording->setVisible(!controller.setupVisible() && controller.isIdle() && !controller.studioEditingID()
                               && !controller.studioRendering());
}

void RecordingsPane::refreshPlaces()
{
    const RecordingsPaneModel::Slots slots = RecordingsPaneModel::slots(paneState(*m_controller));
    showIn(m_takePlace, slots.take, slots.take == RecordingsPaneSlots::setup ? Qt::AlignLeft : Qt::Alignment{});
    showIn(m_mainPlace, slots.main);
    showIn(m_localPlace, slots.localLibrary ? RecordingsPaneSlots::localLibrary : QString());
    if (m_controller->restartConfirmation() && !m_restartSheet)
        askRestart();
}

void RecordingsPane::refreshLibraryError()
{
    const RecordingsPaneModel::Slots slots = RecordingsPaneModel::slots(paneState(*m_controller));
    m_libraryError->setVisible(slots.libraryError.has_value());
    m_libraryRetry->setVisible(slots.libraryError.has_value());
    if (slots.libraryError && m_libraryError->text() != *slots.libraryError)
        m_libraryError->setText(*slots.libraryError);
    if (slots.libraryError && m_libraryRetry->text() != slots.libraryErrorButton) {
        m_libraryRetry->setText(slots.libraryErrorButton);
        m_libraryRetry->setAccessibleName(slots.libraryErrorButton);
    }
}

void RecordingsPane::refreshStatus()
{
    const RecordingsPaneModel::Slots slots = RecordingsPaneModel::slots(paneState(*m_controller));
    m_status->setVisible(slots.status.has_value());
    if (m_status->text() != slots.status.value_or(QString()))
        m_status->setText(slots.status.value_or(QString()));
    const Qt::TextInteractionFlags interaction =
        slots.statusSelectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction;
    if (m_status->textInteractionFlags() != interaction)
        m_status->setTextInteractionFlags(interaction);
}

void RecordingsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous() || m_shown)
        return;
    m_shown = true;
    if (!m_controller)
        build();
    appear();
}

void RecordingsPane::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous() || !m_shown)
        return;
    m_shown = false;
    // The whole dashboard going away is no leave of the page: closed by the user, the
    // recording feature closes what a leave would; gone by hover, the card and its preview
    // stay for when it comes back. Another section or page is a leave.
    if (window()->isVisible())
        leave();
}

void RecordingsPane::appear()
{
    // Fresh lists of screens and windows (without asking for access) and of the cloud's recordings.
    m_controller->loadSources(false);
    startDetached(m_controller->loadLibrary());
    refreshHeader();
    refreshPlaces();
    refreshLibraryError();
    refreshStatus();
}

void RecordingsPane::leave()
{
    m_controller->leavePage();
}

void RecordingsPane::askDiscard()
{
    QMessageBox* sheet =
        DashboardControls::confirmationSheet(RecordingPageText::discardTitle, RecordingPageText::discardDetail, this);
    QPushButton* discard = sheet->addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    sheet->addButton(QMessageBox::Cancel);
    connect(discard, &QPushButton::clicked, this, [this] { startDetached(m_controller->stop(true)); });
    sheet->open();
}

void RecordingsPane::askDelete(const CloudRecording& recording)
{
    QMessageBox* sheet = DashboardControls::confirmationSheet(
        RecordingPageText::deleteTitle, RecordingPageText::deleteDetail(recording.title), this);
    sheet->setTextFormat(Qt::PlainText);
    QPushButton* remove = sheet->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    sheet->addButton(QMessageBox::Cancel);
    connect(remove, &QPushButton::clicked, this,
            [this, recording] { startDetached(m_controller->publication().deleteFromCloud(recording)); });
    sheet->open();
}

void RecordingsPane::askDiscardLocal(const VelmoRecording& recording)
{
    QMessageBox* sheet =
        DashboardControls::confirmationSheet(RecordingLocalText::discardTitle, RecordingLocalText::discardDetail, this);
    QPushButton* trash = sheet->addButton(RecordingLocalText::discardButton, QMessageBox::DestructiveRole);
    sheet->setDefaultButton(sheet->addButton(QMessageBox::Cancel));
    // The take as it was when the user asked: the trash finds it by id, and does nothing
    // while it is busy (shared, or a Studio save renders).
    connect(trash, &QPushButton::clicked, this, [this, recording] { m_controller->trash(recording); });
    sheet->open();
}

void RecordingsPane::askRestart()
{
    QMessageBox* sheet =
        DashboardControls::confirmationSheet(RecordingPageText::restartTitle, RecordingPageText::restartDetail, this);
    QPushButton* keep = sheet->addButton(QStringLiteral("Keep this take"), QMessageBox::RejectRole);
    QPushButton* restart =
        sheet->addButton(LiteralText::literal(QStringLiteral("Discard & start over")), QMessageBox::DestructiveRole);
    sheet->setDefaultButton(keep);
    connect(restart, &QPushButton::clicked, this, [this] { startDetached(m_controller->confirmRestart()); });
    // However the sheet closes other than by starting over, the take is kept.
    connect(sheet, &QMessageBox::finished, this, [this, sheet, restart] {
        if (sheet->clickedButton() != restart)
            m_controller->dismissRestart();
    });
    m_restartSheet = sheet;
    sheet->open();
}

} // namespace velmo

#include "moc_RecordingsPane.cpp"
