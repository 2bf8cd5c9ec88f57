#include "RecordingsPane.h"

#include "RecordingControls.h"
#include "RecordingPageModels.h"

#include "common/AsyncOutcome.h"
#include "recording/RecordingController.h"
#include "ui/DashboardControls.h"
#include "ui/LiteralText.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace velmo {

namespace {

RecordingsPaneModel::State paneState(const RecordingController& controller)
{
    RecordingsPaneModel::State state;
    state.phase = controller.phase();
    state.setupVisible = controller.setupVisible();
    state.studioEditing = controller.studioEditingID().has_value();
    state.libraryError = controller.libraryError();
    state.signedIn = controller.isSignedIn();
    state.error = controller.error();
    state.message = controller.message();
    return state;
}

} // namespace

RecordingsPane::RecordingsPane(Actions actions, QWidget* parent) : QWidget(parent), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("recordingsPane"));
    setAccessibleName(QStringLiteral("Recordings"));
}

RecordingsPane::~RecordingsPane() = default;

void RecordingsPane::build()
{
    m_controller = &m_actions.controller();
    RecordingController& controller = *m_controller;
    // The clock follows the take's elapsed time, which the controller publishes as it moves;
    // a hidden page reads nothing and catches up when it appears.
    connect(m_controller, &RecordingController::changed, this, [this] {
        if (m_shown)
            refresh();
    });

    m_column = new QWidget;
    m_column->setMaximumWidth(1050);
    auto* column = new QVBoxLayout(m_column);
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
    connect(m_refresh, &QAbstractButton::clicked, this, [this] {
        startDetached(m_controller->loadLibrary());
        refresh();
    });
    m_newRecording = new RecordingButton(QStringLiteral("New recording"), QStringLiteral("plus"), true, false);
    connect(m_newRecording, &QAbstractButton::clicked, this, [this] {
        m_controller->closePreview();
        m_controller->setSetupVisible(true);
        refresh();
    });
    header->addWidget(m_refresh);
    header->addWidget(m_newRecording);
    column->addLayout(header);

    m_take =
        new RecordingTakePanel(controller, {.discard = [this] { askDiscard(); }, .changed = [this] { refresh(); }});
    column->addWidget(m_take);
    m_setup =
        new RecordingSetupCard(controller, {.openAccount = m_actions.openAccount, .changed = [this] { refresh(); }});
    column->addWidget(m_setup, 0, Qt::AlignLeft);

    m_libraryError = new QLabel;
    m_libraryError->setFont(DashboardControls::sizedFont(font(), 13));
    m_libraryError->setWordWrap(true);
    column->addWidget(m_libraryError);
    m_libraryRetry = new RecordingButton(QString(), QString(), false, false);
    connect(m_libraryRetry, &QAbstractButton::clicked, this, [this] {
        if (m_controller->isSignedIn())
            startDetached(m_controller->loadLibrary());
        else if (m_actions.openAccount)
            m_actions.openAccount();
    });
    column->addWidget(m_libraryRetry, 0, Qt::AlignLeft);

    m_status = new QLabel;
    m_status->setFont(DashboardControls::sizedFont(font(), 13));
    m_status->setWordWrap(true);
    column->addWidget(m_status);
    column->addStretch(1);

    auto* centred = new QWidget;
    auto* centring = new QHBoxLayout(centred);
    centring->setContentsMargins(0, 0, 0, 0);
    // The column is at most 1,050 wide and stands in the middle of a wider page.
    centring->addWidget(m_column);
    QScrollArea* scroll = DashboardControls::listScrollArea(centred, this);
    // It takes the focus for Page Up, Page Down, Home and End: a screen reader names it.
    scroll->setAccessibleName(QStringLiteral("Recordings"));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
}

void RecordingsPane::refresh()
{
    if (!m_controller)
        return;
    RecordingController& controller = *m_controller;
    const RecordingsPaneModel::Slots slots = RecordingsPaneModel::slots(paneState(controller));

    m_refresh->setEnabled(!controller.libraryLoading());
    m_newRecording->setVisible(!controller.setupVisible() && controller.isIdle() && !controller.studioEditingID()
                               && !controller.studioRendering());

    const bool showsTake = slots.take == RecordingsPaneModel::TakeSlot::takePanel;
    const bool showsSetup = slots.take == RecordingsPaneModel::TakeSlot::setup;
    if (showsTake)
        m_take->refresh();
    m_take->setVisible(showsTake);
    if (showsSetup && m_setup->isHidden())
        m_setup->appear();
    if (showsSetup)
        m_setup->refresh();
    m_setup->setVisible(showsSetup);

    m_libraryError->setVisible(slots.libraryError.has_value());
    m_libraryRetry->setVisible(slots.libraryError.has_value());
    if (slots.libraryError && m_libraryError->text() != *slots.libraryError)
        m_libraryError->setText(*slots.libraryError);
    if (slots.libraryError && m_libraryRetry->text() != slots.libraryErrorButton) {
        m_libraryRetry->setText(slots.libraryErrorButton);
        m_libraryRetry->setAccessibleName(slots.libraryErrorButton);
    }
    m_status->setVisible(slots.status.has_value());
    if (m_status->text() != slots.status.value_or(QString()))
        m_status->setText(slots.status.value_or(QString()));
    const Qt::TextInteractionFlags interaction =
        slots.statusSelectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction;
    if (m_status->textInteractionFlags() != interaction)
        m_status->setTextInteractionFlags(interaction);

    if (controller.restartConfirmation() && !m_restartSheet)
        askRestart();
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
    leave();
}

void RecordingsPane::appear()
{
    // Fresh lists of screens and windows (without asking for access) and of the cloud's recordings.
    m_controller->loadSources(false);
    startDetached(m_controller->loadLibrary());
    refresh();
}

void RecordingsPane::leave()
{
    RecordingController& controller = *m_controller;
    controller.closePreview();
    controller.pausePlayer();
    // A take keeps its setup and source; an idle page closes the card and frees the camera.
    if (RecordingsPaneModel::leavingClosesSetup(controller.phase())) {
        controller.setSetupVisible(false);
        m_setup->setVisible(false);
    }
    if (RecordingsPaneModel::leavingClosesSetup(controller.phase())) {
        controller.releasePickedSource();
        controller.stopSetupPreview(true);
    }
}

void RecordingsPane::askDiscard()
{
    QMessageBox* sheet =
        DashboardControls::confirmationSheet(RecordingPageText::discardTitle, RecordingPageText::discardDetail, this);
    QPushButton* discard = sheet->addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    sheet->addButton(QMessageBox::Cancel);
    connect(discard, &QPushButton::clicked, this, [this] {
        startDetached(m_controller->stop(true));
        refresh();
    });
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
        refresh();
    });
    m_restartSheet = sheet;
    sheet->open();
}

} // namespace velmo

#include "moc_RecordingsPane.cpp"
