#include "RecordingStudioEditor.h"

#include "ControllerStudioDraftTarget.h"
#include "StudioAppearancePanel.h"
#include "StudioEditorPlayback.h"
#include "StudioHighlightPanel.h"
#include "StudioPreviewFrame.h"
#include "StudioTimeline.h"
#include "StudioZoomPanel.h"

#include "recording/RecordingController.h"
#include "recording/views/RecordingControls.h"
#include "ui/DashboardControls.h"
#include "ui/FittingRowLayout.h"
#include "ui/SettingsControls.h"
#include "ui/SymbolImage.h"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace velmo {

namespace {

const QString savedSubtitle = QStringLiteral("Preview your edits, then save and share.");
const QString unsavedSubtitle = QStringLiteral("Unsaved edits \u00b7 only on this computer");
const QString discardTitle = QStringLiteral("Discard unsaved edits?");
const QString discardDetail = QStringLiteral("The last saved video and original recording stay unchanged.");
const QString cameraOnlyText = QStringLiteral("Zooms and highlights apply to screen recordings.");

struct TabEntry {
    QString value;
    QString title;
};
const TabEntry tabEntries[] = {{RecordingStudioEditor::zoomTab, QStringLiteral("Zoom")},
                               {RecordingStudioEditor::highlightsTab, QStringLiteral("Highlights")},
                               {RecordingStudioEditor::appearanceTab, QStringLiteral("Appearance")}};

// The controls' panel: a faint rounded card.
class ControlsCard final : public QWidget {
public:
    explicit ControlsCard(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override { SettingsControls::paintFaintCard(*this, 0.045); }
};

QLabel* dimText(const QString& text, int pixels, QWidget* parent)
{
    return SettingsControls::text(text, pixels, parent, QFont::Normal, true);
}

} // namespace

// The edits of the page's panels: the controller's draft, and a word to the page as each edit
// lands, so that it counts the edit's revision at once.
class RecordingStudioEditor::Target final : public StudioDraftTarget {
public:
    Target(RecordingController& controller, std::function<void()> replaced)
        : m_inner(controller)
        , m_replaced(std::move(replaced))
    {}
    const RecordingStudioProject* draft() const override { return m_inner.draft(); }
    void setDraft(RecordingStudioProject project) override
    {
        m_inner.setDraft(std::move(project));
        m_replaced();
    }
    void scheduleDraftSave() override { m_inner.scheduleDraftSave(); }

private:
    ControllerStudioDraftTarget m_inner;
    std::function<void()> m_replaced;
};

RecordingStudioEditor::RecordingStudioEditor(RecordingController& controller,
                                             std::unique_ptr<StudioEditorPlayback> playback, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_playback(std::move(playback))
    , m_target(std::make_unique<Target>(controller, [this] { draftReplaced(); }))
    , m_player(&m_playback->player())
{
    setAccessibleName(QStringLiteral("Studio editor"));
    build();
    connect(&m_controller.studio(), &RecordingStudioSession::changed, this, &RecordingStudioEditor::sessionChanged);
    sessionChanged();
}

RecordingStudioEditor* RecordingStudioEditor::make(RecordingController& controller, QWidget* parent)
{
    // The stills are media jobs of the take being edited, so that deleting it cancels them.
    StudioEditorPlayback::StillMaker stills =
        [&controller](
            const RecordingStudioProject& project, double seconds,
            std::function<void(MediaOutcome<QImage>)> done) -> std::unique_ptr<StudioEditorPlayback::StillRequest> {
        const QUuid id = controller.studio().editingID().value_or(QUuid());
        return StudioEditorPlayback::mediaStills(controller.mediaJobs(), controller.media(), id)(project, seconds,
                                                                                                 std::move(done));
    };
    return new RecordingStudioEditor(
        controller, std::make_unique<StudioEditorPlayback>(controller.player(), std::move(stills), Scheduler::main()),
        parent);
}

RecordingStudioEditor::~RecordingStudioEditor()
{
    // The player is let go of, unless it went first (the program ending).
    if (m_player)
        m_playback->leave();
}

void RecordingStudioEditor::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    // ---- The header: the title group, and the save actions beside it or under it.
    auto* headerWidget = new QWidget(this);
    m_header = new FittingRowLayout(headerWidget);
    m_header->setRowSpacing(12);
    m_header->setColumnSpacing(12);

    auto* titleGroup = new QWidget(headerWidget);
    auto* titleRow = new QHBoxLayout(titleGroup);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(12);
    m_back = new QToolButton(titleGroup);
    m_back->setAutoRaise(true);
    m_back->setFixedSize(28, 28);
    m_back->setFocusPolicy(Qt::StrongFocus);
    m_back->setIcon(QIcon(SymbolImage::pixmap(QStringLiteral("arrow.left"), QSize(16, 16),
                                              palette().color(QPalette::WindowText), devicePixelRatioF())));
    m_back->setAccessibleName(QStringLiteral("Back to recording"));
    m_back->setToolTip(QStringLiteral("Back to recording"));
    connect(m_back, &QToolButton::clicked, this, &RecordingStudioEditor::backPressed);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    m_title = SettingsControls::text(QStringLiteral("Studio"), 20, titleGroup, QFont::DemiBold);
    m_subtitle = dimText(savedSubtitle, 11, titleGroup);
    // On one line: where the line and the save actions do not fit, the actions go under it.
    m_subtitle->setWordWrap(false);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    titleRow->addWidget(m_back);
    titleRow->addLayout(titles);
    titleRow->addStretch(1);
    m_header->addWidget(titleGroup);
    m_header->addGap(12);

    auto* actions = new QWidget(headerWidget);
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(10);
    m_save = SettingsControls::button(QStringLiteral("Save changes"), actions);
    m_save->setAccessibleName(QStringLiteral("Save changes"));
    connect(m_save, &QPushButton::clicked, this, &RecordingStudioEditor::savePressed);
    m_progressRow = new QWidget(actions);
    auto* progressRow = new QHBoxLayout(m_progressRow);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->setSpacing(10);
    m_progress = new QProgressBar(m_progressRow);
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(90);
    m_progress->setAccessibleName(QStringLiteral("Studio save progress"));
    m_progressText = new QLabel(m_progressRow);
    m_progressText->setTextFormat(Qt::PlainText);
    m_progressText->setFont(DashboardControls::sizedFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), 11));
    m_cancel = SettingsControls::button(QStringLiteral("Cancel"), m_progressRow);
    m_cancel->setAccessibleName(QStringLiteral("Cancel"));
    // Cancels the save alone; the controller reports the cancelled render itself.
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_controller.studio().cancelRender(); });
    m_cancel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_save->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    progressRow->addWidget(m_progress);
    progressRow->addWidget(m_progressText);
    progressRow->addWidget(m_cancel);
    // The actions keep their own width; the header's gap takes the room to spare.
    actions->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    actionRow->addWidget(m_save);
    actionRow->addWidget(m_progressRow);
    m_header->addWidget(actions);
    column->addWidget(headerWidget);

    // ---- The body: the preview and the timeline, and the controls.
    m_body = new QWidget(this);
    m_bodyLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_left = new QWidget(m_body);
    m_leftLayout = new QVBoxLayout(m_left);
    m_leftLayout->setContentsMargins(0, 0, 0, 0);
    m_leftLayout->setSpacing(16);

    auto* previewRow = new QHBoxLayout;
    previewRow->setContentsMargins(0, 0, 0, 0);
    previewRow->setSpacing(0);
    m_preview = new StudioPreviewFrame(*m_playback, m_left);
    m_preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A click on the picture places the selected zoom's focus, a drag draws the selected area;
    // either ends picking. The edits make the selected item manual.
    connect(m_preview, &StudioPreviewFrame::zoomFocusChosen, this, [this](QPointF point) {
        StudioEdits::updateZoom(*m_target, m_zoomID, [point](RecordingStudioZoom& zoom) {
            zoom.x = point.x();
            zoom.y = point.y();
        });
        setPicking(std::nullopt);
    });
    connect(m_preview, &StudioPreviewFrame::areaChosen, this, [this](QRectF area) {
        StudioEdits::updateHighlight(*m_target, m_highlightID, [area](RecordingStudioHighlight& highlight) {
            highlight.x = area.x();
            highlight.y = area.y();
            highlight.width = area.width();
            highlight.height = area.height();
        });
        setPicking(std::nullopt);
    });
    connect(m_preview, &StudioPreviewFrame::cancelSelectionRequested, this, [this] { setPicking(std::nullopt); });
    connect(m_preview, &StudioPreviewFrame::retryRequested, this, &RecordingStudioEditor::retryPreview);
    previewRow->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
    previewRow->addWidget(m_preview, 1);
    previewRow->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
    m_leftLayout->addLayout(previewRow);

    m_timeline = new StudioTimeline(*m_playback, m_left);
    m_preview->setNextControl(m_timeline->playButton());
    connect(m_timeline, &StudioTimeline::chosen, this, &RecordingStudioEditor::chooseBlock);
    connect(m_timeline, &StudioTimeline::playheadMoved, this, [this] {
        // The still is of the frame at the playhead.
        if (m_picking)
            bump();
    });
    m_leftLayout->addWidget(m_timeline);
    m_leftLayout->addStretch(1);
    m_bodyLayout->addWidget(m_left, 1);

    m_controls = new ControlsCard(m_body);
    auto* controlsColumn = new QVBoxLayout(m_controls);
    controlsColumn->setContentsMargins(16, 16, 16, 16);
    controlsColumn->setSpacing(18);
    m_tabs = new QWidget(m_controls);
    m_tabs->setAccessibleName(QStringLiteral("Edit"));
    auto* tabRow = new QHBoxLayout(m_tabs);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(0);
    m_tabGroup = new QButtonGroup(m_tabs);
    m_tabGroup->setExclusive(true);
    for (int i = 0; i < int(std::size(tabEntries)); ++i) {
        auto* button = new QPushButton(tabEntries[i].title, m_tabs);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setAccessibleName(tabEntries[i].title);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_tabGroup->addButton(button, i);
        tabRow->addWidget(button);
    }
    // On the button's state, not the click: a key and a screen reader's Press or Toggle change
    // the tab as a click does.
    connect(m_tabGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked && id >= 0 && id < int(std::size(tabEntries)))
            setTab(tabEntries[id].value);
    });
    controlsColumn->addWidget(m_tabs);

    const StudioPanelActions common{
        .playhead = [this] { return m_playback->time(); },
        .seek = [this](double seconds) { m_playback->seek(seconds); },
        .pausePlayer = [this] { m_playback->player().pause(); },
        .select = {},
        .setPicking = [this](const std::optional<QString>& picking) { setPicking(picking); },
    };
    StudioPanelActions zoomActions = common;
    zoomActions.select = [this](const std::optional<QUuid>& id) { setZoomID(id); };
    StudioPanelActions highlightActions = common;
    highlightActions.select = [this](const std::optional<QUuid>& id) { setHighlightID(id); };
    m_zoomPanel = new StudioZoomPanel(*m_target, zoomActions, m_controls);
    m_highlightPanel = new StudioHighlightPanel(*m_target, highlightActions, m_controls);
    m_appearancePanel = new StudioAppearancePanel(*m_target, m_controls);
    m_cameraOnlyNote = dimText(cameraOnlyText, 12, m_controls);
    controlsColumn->addWidget(m_zoomPanel);
    controlsColumn->addWidget(m_highlightPanel);
    controlsColumn->addWidget(m_appearancePanel);
    controlsColumn->addWidget(m_cameraOnlyNote);
    controlsColumn->addStretch(1);
    m_bodyLayout->addWidget(m_controls);
    column->addWidget(m_body);

    m_error = dimText(QString(), 12, this);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->hide();
    column->addWidget(m_error);
    column->addStretch(1);

    m_wide = false;
    arrange(true);
}

QAbstractButton* RecordingStudioEditor::tabButton(const QString& tab) const
{
    for (int i = 0; i < int(std::size(tabEntries)); ++i)
        if (tabEntries[i].value == tab)
            return m_tabGroup->button(i);
    return nullptr;
}

bool RecordingStudioEditor::headerIsColumn() const
{
    return m_header->isColumn();
}

// ---- State and its handlers

void RecordingStudioEditor::setTab(const QString& tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    // A tab change ends picking; the tab alone never reloads the preview.
    setPicking(std::nullopt);
    refreshControls();
}

void RecordingStudioEditor::setZoomID(const std::optional<QUuid>& id)
{
    if (id == m_zoomID)
        return;
    m_zoomID = id;
    const RecordingStudioProject* draft = m_target->draft();
    if (const RecordingStudioZoom* zoom = draft ? StudioEdits::findZoom(*draft, id) : nullptr) {
        m_playback->seek(StudioEdits::zoomEntryTime(zoom->start, zoom->end));
        if (m_picking)
            bump();
    }
    refreshControls();
}

void RecordingStudioEditor::setHighlightID(const std::optional<QUuid>& id)
{
    if (id == m_highlightID)
        return;
    m_highlightID = id;
    const RecordingStudioProject* draft = m_target->draft();
    if (const RecordingStudioHighlight* highlight = draft ? StudioEdits::findHighlight(*draft, id) : nullptr) {
        m_playback->seek(StudioEdits::highlightEntryTime(highlight->start, highlight->end, draft->duration));
        if (m_picking)
            bump();
    }
    refreshControls();
}

void RecordingStudioEditor::setPicking(const std::optional<QString>& picking)
{
    if (picking == m_picking)
        return;
    m_picking = picking;
    m_preview->setPicking(m_picking);
    m_timeline->setPicking(m_picking.has_value());
    bump();
    refreshControls();
    // The still to click and its instruction replace the player, and the user needs them with
    // "Save changes": the page is scrolled so that the header and the preview are in view,
    // wherever the control that started picking (low in the panel) had it scrolled to.
    if (m_picking)
        scrollBandIntoView(m_header->parentWidget(), m_preview);
}

void RecordingStudioEditor::chooseBlock(StudioTimelineLanes::Lane lane, const QUuid& id)
{
    // Picking ends first, so that the new selection moves the playhead without a still.
    setPicking(std::nullopt);
    const RecordingStudioProject* draft = m_target->draft();
    if (lane == StudioTimelineLanes::Lane::zoom) {
        setTab(zoomTab);
        setZoomID(id);
        draft = m_target->draft();
        // Also for the block already selected.
        if (const RecordingStudioZoom* zoom = draft ? StudioEdits::findZoom(*draft, id) : nullptr)
            m_playback->seek(StudioEdits::zoomEntryTime(zoom->start, zoom->end));
    } else {
        setTab(highlightsTab);
        setHighlightID(id);
        draft = m_target->draft();
        if (const RecordingStudioHighlight* highlight = draft ? StudioEdits::findHighlight(*draft, id) : nullptr)
            m_playback->seek(StudioEdits::highlightEntryTime(highlight->start, highlight->end, draft->duration));
    }
}

void RecordingStudioEditor::retryPreview()
{
    bump();
}

void RecordingStudioEditor::bump()
{
    ++m_revision;
    requestLoad();
}

void RecordingStudioEditor::requestLoad()
{
    if (m_loadPending)
        return;
    m_loadPending = true;
    // At the end of this turn, with the draft, picking and playhead as they then are: the
    // handlers of one action (a block chosen: picking ended, selection, seek) make one load.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_loadPending = false;
            load();
        },
        Qt::QueuedConnection);
}

void RecordingStudioEditor::load()
{
    // A page out of sight loads nothing; it loads when it is shown again.
    if (!isVisible()) {
        m_forceLoad = true;
        return;
    }
    if (m_revision == m_loadedRevision && !m_forceLoad)
        return;
    m_forceLoad = false;
    m_loadedRevision = m_revision;
    if (const RecordingStudioProject* draft = m_target->draft())
        m_playback->update(*draft, m_picking.has_value());
}

void RecordingStudioEditor::draftReplaced()
{
    const void* draft = m_controller.studio().draft().get();
    if (draft == m_seenDraft)
        return;
    m_seenDraft = draft;
    bump();
}

void RecordingStudioEditor::sessionChanged()
{
    const std::optional<QUuid> session = m_controller.studio().editingID();
    if (session != m_session) {
        // Another take's session, or none: the page starts afresh.
        m_session = session;
        m_tab = zoomTab;
        m_zoomID.reset();
        m_highlightID.reset();
        m_picking.reset();
        m_preview->setPicking(std::nullopt);
        m_timeline->setPicking(false);
        if (m_discardQuestion)
            m_discardQuestion->close();
        if (!session)
            m_playback->leave();
    }
    draftReplaced();
    const bool rendering = m_controller.studio().rendering();
    if (rendering && !m_wasRendering)
        m_playback->player().pause();
    m_wasRendering = rendering;
    refreshHeader();
    refreshControls();
}

// ---- Drawing

void RecordingStudioEditor::refreshHeader()
{
    const bool rendering = m_controller.studio().rendering();
    const bool changes = m_controller.studio().hasChanges();
    m_back->setEnabled(!rendering);
    const QString& subtitle = changes ? unsavedSubtitle : savedSubtitle;
    if (m_subtitle->text() != subtitle)
        m_subtitle->setText(subtitle);
    m_save->setVisible(!rendering);
    m_save->setEnabled(changes);
    m_progressRow->setVisible(rendering);
    if (rendering) {
        double progress = m_controller.studio().progress();
        if (!std::isfinite(progress))
            progress = 0;
        progress = std::clamp(progress, 0.0, 1.0);
        m_progress->setValue(int(progress * 1000));
        const QString text = QStringLiteral("Saving %1%").arg(int(std::trunc(progress * 100)));
        if (m_progressText->text() != text)
            m_progressText->setText(text);
    }
    const std::optional<QString>& error = m_controller.studio().error();
    m_error->setVisible(error.has_value());
    if (error && m_error->text() != *error) {
        m_error->setText(*error);
        // A failed save says why below the editor: brought into view.
        scrollIntoView(m_error);
    }
}

void RecordingStudioEditor::refreshControls()
{
    const RecordingStudioProject* draft = m_target->draft();
    m_body->setVisible(draft != nullptr);
    m_timeline->setDraft(draft);
    if (!draft)
        return;
    const bool rendering = m_controller.studio().rendering();
    m_timeline->setSelection(m_zoomID, m_highlightID);
    m_timeline->setEnabled(!rendering);
    m_controls->setEnabled(!rendering);
    m_preview->setRendering(rendering);
    m_preview->setFrameSize(draft->width, draft->height);

    const bool cameraOnly = draft->cameraOnly;
    m_tabs->setVisible(!cameraOnly);
    m_cameraOnlyNote->setVisible(cameraOnly);
    const bool zoom = !cameraOnly && m_tab == zoomTab;
    const bool highlights = !cameraOnly && m_tab == highlightsTab;
    m_zoomPanel->setVisible(zoom);
    m_highlightPanel->setVisible(highlights);
    m_appearancePanel->setVisible(!zoom && !highlights);
    for (int i = 0; i < int(std::size(tabEntries)); ++i) {
        QAbstractButton* button = m_tabGroup->button(i);
        const bool chosen = tabEntries[i].value == (zoom ? zoomTab : highlights ? highlightsTab : appearanceTab);
        if (button->isChecked() != chosen)
            button->setChecked(chosen);
        // The chosen tab stands out in a dark panel too, where a checked button's shade barely does.
        if (button->font().bold() != chosen) {
            QFont font = button->font();
            font.setBold(chosen);
            button->setFont(font);
        }
    }
    if (zoom)
        m_zoomPanel->refresh(m_zoomID);
    else if (highlights)
        m_highlightPanel->refresh(m_highlightID);
    else
        m_appearancePanel->refresh();
}

void RecordingStudioEditor::arrange(bool wide)
{
    if (wide == m_wide)
        return;
    m_wide = wide;
    auto* previewRow = static_cast<QHBoxLayout*>(m_leftLayout->itemAt(0)->layout());
    const auto spacer = [&](int index) { return previewRow->itemAt(index)->spacerItem(); };
    if (wide) {
        // A row: the preview and the timeline, at least 440 wide, beside a 300-pixel panel.
        m_bodyLayout->setDirection(QBoxLayout::LeftToRight);
        m_bodyLayout->setSpacing(20);
        m_bodyLayout->setStretchFactor(m_left, 1);
        m_bodyLayout->setAlignment(m_left, Qt::AlignTop);
        m_bodyLayout->setAlignment(m_controls, Qt::AlignTop);
        m_left->setMinimumWidth(440);
        m_controls->setFixedWidth(300);
        m_preview->setMaximumWidth(QWIDGETSIZE_MAX);
        spacer(0)->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        spacer(2)->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    } else {
        // A column: the preview at most 560 wide in the middle, the timeline, the panel.
        m_bodyLayout->setDirection(QBoxLayout::TopToBottom);
        m_bodyLayout->setSpacing(18);
        m_bodyLayout->setStretchFactor(m_left, 0);
        m_bodyLayout->setAlignment(m_left, {});
        m_bodyLayout->setAlignment(m_controls, {});
        m_left->setMinimumWidth(0);
        m_controls->setMinimumWidth(0);
        m_controls->setMaximumWidth(QWIDGETSIZE_MAX);
        m_preview->setMaximumWidth(560);
        spacer(0)->changeSize(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
        spacer(2)->changeSize(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    }
    previewRow->invalidate();
    m_bodyLayout->invalidate();
    updateGeometry();
}

QSize RecordingStudioEditor::minimumSizeHint() const
{
    // Narrower than the side-by-side arrangement needs, the page stands in one column: the
    // side-by-side minimum must not keep the page from being made narrower.
    QSize size = QWidget::minimumSizeHint();
    if (m_wide)
        size.setWidth(std::min(size.width(), 320));
    return size;
}

void RecordingStudioEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange(width() >= wideWidth);
}

void RecordingStudioEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    arrange(width() >= wideWidth);
    sessionChanged();
    // The preview of a page shown again is loaded afresh.
    m_forceLoad = true;
    requestLoad();
}

void RecordingStudioEditor::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    leavePreview();
}

void RecordingStudioEditor::leavePreview()
{
    m_playback->leave();
}

// ---- Actions

void RecordingStudioEditor::backPressed()
{
    if (m_controller.studio().rendering())
        return;
    if (m_controller.studio().hasChanges()) {
        askDiscard();
        return;
    }
    RecordingController& controller = m_controller;
    StudioEditorPlayback& playback = *m_playback;
    QPointer<RecordingStudioEditor> self(this);
    controller.studio().closeEditor();
    // The review now owns the player: a preview load of this page must not reach it. The
    // page may be gone already.
    if (self && !controller.studio().editingID())
        playback.leave();
}

void RecordingStudioEditor::askDiscard()
{
    QMessageBox* sheet = DashboardControls::confirmationSheet(discardTitle, discardDetail, this);
    QPushButton* discard = sheet->addButton(QStringLiteral("Discard edits"), QMessageBox::DestructiveRole);
    sheet->setDefaultButton(sheet->addButton(QMessageBox::Cancel));
    connect(discard, &QPushButton::clicked, this, [this] {
        RecordingController& controller = m_controller;
        StudioEditorPlayback& playback = *m_playback;
        QPointer<RecordingStudioEditor> self(this);
        controller.studio().discard();
        if (self && !controller.studio().editingID())
            playback.leave();
    });
    m_discardQuestion = sheet;
    sheet->open();
}

void RecordingStudioEditor::savePressed()
{
    // The preview is paused before the render starts; what the save does may rebuild the page.
    m_playback->player().pause();
    m_controller.studio().save();
}

} // namespace velmo

#include "moc_RecordingStudioEditor.cpp"
