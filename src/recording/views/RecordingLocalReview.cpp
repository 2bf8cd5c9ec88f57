/*
 * Builds the review of one local take and keeps it in step with the controller. The constructor
 * makes the widgets once and connects the controller parts' change signals to refresh(), which
 * reads the take and the state anew and applies the RecordingReviewModel rules to texts,
 * visibility and enabled flags. The take itself is not stored: handlers that need it call
 * reviewed() when pressed, and do nothing when it is gone. Showing the review refreshes it first
 * and then fits the player's height to the page's view, which is repeated whenever that view is
 * resized.
 */
#include "RecordingLocalReview.h"

#include "RecordingControls.h"
#include "RecordingPlayerView.h"
#include "RecordingTitleField.h"
#include "RecordingsPaneSlots.h"

#include "common/AsyncOutcome.h"
#include "recording/RecordingAccount.h"
#include "recording/RecordingController.h"
#include "ui/DashboardControls.h"
#include "ui/FittingRowLayout.h"
#include "ui/LiteralText.h"
#include "ui/SymbolImage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QProgressBar>
#include <QRegion>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velmo {

namespace {

// The player's frame: 16:9 of the width, at least 200 high, its corners rounded; no higher
// than the page's view has room for, so that its transport is on screen with it (a lower frame
// shows the picture letter-boxed).
class ReviewPlayerBox : public QWidget {
public:
    // The limit is raised to 200 so that it cannot undercut the minimum height. An unchanged limit
    // returns early and asks for no new layout; a changed one must call updateGeometry(), since
    // heightForWidth() now answers differently although the width stayed the same.
    void setHeightLimit(int limit)
    {
        limit = std::max(limit, 200);
        if (limit == m_limit)
            return;
        m_limit = limit;
        updateGeometry();
    }
    explicit ReviewPlayerBox(QWidget* parent) : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // At width 640 this gives 360; at 320 the 180 of 16:9 is raised to 200; with a limit of 300,
    // width 640 gives 300.
    int heightForWidth(int width) const override { return std::min(std::max(200, width * 9 / 16), m_limit); }
    QSize sizeHint() const override { return {640, heightForWidth(640)}; }
    QSize minimumSizeHint() const override { return {200, 200}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // No layout: a layout's own height would stand in for the box's 16:9 one.
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->setGeometry(rect());
        // The mask is in the box's own coordinates, so it is rebuilt at each new size. It clips
        // the children too, which rounded corners painted by the box itself would not do.
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 14, 14);
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }

private:
    // In effect no limit, until fitPlayer() has measured the page.
    int m_limit = QWIDGETSIZE_MAX;
};

// Plain text keeps markup characters in a message, such as an error, from being read as rich text.
// Wrapping is on by default here; a caller that needs a single line turns it off.
QLabel* reviewDimLabel(int pixels, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(DashboardControls::sizedFont(parent->font(), pixels));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// refresh() runs on each change signal, whether or not it concerns this label; a label whose text
// stayed the same is left alone.
void setTextIfChanged(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

} // namespace

RecordingLocalReview::RecordingLocalReview(RecordingController& controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setAccessibleName(QStringLiteral("Recording review"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // Back, the title and "Save title".
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    m_back = new QToolButton(this);
    m_back->setAutoRaise(true);
    m_back->setFixedSize(28, 28);
    m_back->setFocusPolicy(Qt::StrongFocus);
    m_back->setIcon(QIcon(SymbolImage::pixmap(QStringLiteral("arrow.left"), QSize(16, 16),
                                              palette().color(QPalette::WindowText), devicePixelRatioF())));
    m_back->setAccessibleName(RecordingLocalText::back);
    m_back->setToolTip(RecordingLocalText::back);
    connect(m_back, &QAbstractButton::clicked, this, [this] { m_controller.closePreview(); });
    m_title = new RecordingTitleField(this);
    // The take is looked up when the save is requested, so the name goes to the take under review
    // at that moment.
    connect(m_title, &RecordingTitleField::saveRequested, this, [this](const QString& text) {
        if (const std::optional<VelmoRecording> entry = reviewed())
            m_controller.publication().rename(entry->id, text);
    });
    header->addWidget(m_back);
    header->addWidget(m_title, 1);
    column->addLayout(header);

    // The player, or why it cannot play with what can be done about it.
    m_playerBox = new ReviewPlayerBox(this);
    m_playerBox->setObjectName(QStringLiteral("reviewPlayer"));
    // Being a direct child of the box is what gives the player its size: the box has no layout and
    // stretches its children in resizeEvent().
    m_player = new RecordingPlayerView(controller.player(), m_playerBox);
    column->addWidget(m_playerBox);
    // Opened, the review gives the focus to Play: watching is what the user came for.
    RecordingsPaneSlots::setOpeningControl(this, m_player->firstControl());

    // Stands in the same column as the player's box; refresh() shows one of the two and hides the
    // other.
    m_failure = new QWidget(this);
    auto* failure = new QVBoxLayout(m_failure);
    failure->setContentsMargins(0, 0, 0, 0);
    failure->setSpacing(12);
    m_error = reviewDimLabel(13, m_failure);
    failure->addWidget(m_error);
    auto* failureButtons = new QHBoxLayout;
    failureButtons->setSpacing(10);
    m_prepare = new RecordingButton(RecordingLocalText::preparePreview, QString(), false, false, m_failure);
    connect(m_prepare, &QAbstractButton::clicked, this, [this] {
        // Started without waiting for its result, so the click returns at once.
        if (const std::optional<VelmoRecording> entry = reviewed())
            startDetached(m_controller.review().prepareLocalPreview(entry->id));
    });
    m_showFiles = new RecordingButton(RecordingLocalText::showFiles, QString(), false, false, m_failure);
    connect(m_showFiles, &QAbstractButton::clicked, this, [this] {
        if (const std::optional<VelmoRecording> entry = reviewed())
            m_controller.review().showRecoveryCopy(*entry);
    });
    failureButtons->addWidget(m_prepare);
    failureButtons->addWidget(m_showFiles);
    failureButtons->addStretch(1);
    failure->addLayout(failureButtons);
    column->addWidget(m_failure);

    m_state = reviewDimLabel(12, this);
    column->addWidget(m_state);

    // The action that moves the take on, or the share's progress while it runs.
    m_actions = new QWidget(this);
    auto* actions = new FittingRowLayout(m_actions);
    actions->setRowSpacing(10);
    actions->setColumnSpacing(12);
    m_progress = new QWidget(m_actions);
    auto* progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(8);
    auto* spinner = new QProgressBar(m_progress);
    // An empty range turns the bar into a busy indicator, as there is no percentage to show.
    spinner->setRange(0, 0);
    spinner->setFixedSize(40, 6);
    spinner->setTextVisible(false);
    spinner->setAccessibleName(QStringLiteral("In progress"));
    m_progressText = reviewDimLabel(12, m_progress);
    // Turns off the wrapping set by reviewDimLabel(), so the text stays on one line beside the
    // bar.
    m_progressText->setWordWrap(false);
    progress->addWidget(spinner);
    progress->addWidget(m_progressText);
    m_editStudio = new RecordingButton(RecordingLocalText::editStudio, QString(), false, false, m_actions);
    m_editStudio->setAccessibleName(RecordingLocalText::editStudio);
    connect(m_editStudio, &QAbstractButton::clicked, this, [this] {
        // The Studio takes the page's main place from this review: nothing of it is touched
        // afterwards.
        if (const std::optional<VelmoRecording> entry = reviewed())
            m_controller.studio().edit(entry->id);
    });
    // Has no text yet; refresh() sets it together with the accessible name once a take is known.
    m_primary = new RecordingButton(QString(), QString(), true, false, m_actions);
    connect(m_primary, &QAbstractButton::clicked, this, &RecordingLocalReview::primaryPressed);
    actions->addWidget(m_editStudio);
    actions->addWidget(m_progress);
    actions->addWidget(m_primary);
    actions->addGap();
    column->addWidget(m_actions);

    // The parts that the take, the preview error and State are read from. A new input to refresh()
    // needs its own signal here, or the review shows the old value until something else changes.
    connect(&controller.review(), &RecordingReview::changed, this, &RecordingLocalReview::refresh);
    connect(&controller.cloudRecordings(), &RecordingCloudLibrary::changed, this, &RecordingLocalReview::refresh);
    connect(&controller.publication(), &RecordingPublication::changed, this, &RecordingLocalReview::refresh);
    connect(&controller.studio(), &RecordingStudioSession::changed, this, &RecordingLocalReview::refresh);
    connect(&controller.account(), &RecordingAccount::changed, this, &RecordingLocalReview::refresh);
    refresh();
}

// Finds the opened take among the pending ones by its id. The result is empty when no local
// preview is open or when the take has left the pending list, so each caller has to check it.
std::optional<VelmoRecording> RecordingLocalReview::reviewed() const
{
    const std::optional<QUuid>& id = m_controller.cloudRecordings().localPreviewID();
    if (!id)
        return std::nullopt;
    for (VelmoRecording& entry : m_controller.review().pendingRecordings())
        if (entry.id == *id)
            return std::move(entry);
    return std::nullopt;
}

// A snapshot taken anew at each call; refresh() uses one for the whole redraw, so its texts and
// buttons agree with each other.
RecordingLocalModel::State RecordingLocalReview::state() const
{
    return {.processingID = m_controller.publication().processingID(),
            .sharingID = m_controller.publication().sharingID(),
            .studioRendering = m_controller.studio().rendering(),
            .signedIn = m_controller.isSignedIn(),
            .pendingOperation = m_controller.hasPendingOperation()};
}

void RecordingLocalReview::refresh()
{
    // Hidden, the review reads nothing; it catches up when it is shown again.
    if (isHidden())
        return;
    const std::optional<VelmoRecording> entry = reviewed();
    if (!entry)
        return; // the page shows another place on its next redraw
    const RecordingLocalModel::State now = state();
    m_title->showRecording(entry->id, entry->title);

    const RecordingReviewModel::PlayerArea area =
        RecordingReviewModel::playerArea(*entry, m_controller.cloudRecordings().previewError(), now);
    // Exactly one of the player and the failure is shown. Without an error the area's preview
    // flags are false as well, so "Prepare preview" is hidden along with its parent.
    m_playerBox->setVisible(!area.error);
    m_failure->setVisible(area.error.has_value());
    if (area.error)
        setTextIfChanged(m_error, *area.error);
    m_prepare->setVisible(area.preparePreview);
    m_prepare->setEnabled(area.preparePreviewEnabled);

    setTextIfChanged(m_state, RecordingReviewModel::stateLine(*entry, now));

    // Needs both a project and a take not yet confirmed in the cloud, so the button disappears
    // once the publication is confirmed.
    m_editStudio->setVisible(RecordingReviewModel::showsEditStudio(*entry, m_controller.studio().hasProject(*entry)));
    m_editStudio->setEnabled(RecordingReviewModel::editStudioEnabled(now));

    using Kind = RecordingReviewModel::Primary::Kind;
    const RecordingReviewModel::Primary primary = RecordingReviewModel::primary(*entry, now);
    const bool progress = primary.kind == Kind::progress;
    // The progress and the button share one place in the row, so one is hidden whenever the other
    // is shown.
    m_progress->setVisible(progress);
    m_primary->setVisible(!progress);
    if (progress) {
        setTextIfChanged(m_progressText, primary.text);
    } else {
        // The button holds the literal() form of the text, so that form is compared; the
        // accessible name gets the plain text. The new text may need another width, hence
        // updateGeometry().
        if (m_primary->text() != LiteralText::literal(primary.text)) {
            m_primary->setText(LiteralText::literal(primary.text));
            m_primary->setAccessibleName(primary.text);
            m_primary->updateGeometry();
        }
        // Outside the text check because it can change alone: when an operation becomes pending,
        // "Retry upload" keeps its text but has to be disabled.
        m_primary->setEnabled(primary.enabled);
    }
}

// Works the action out again from the current state instead of trusting the button's text. If a
// share of this take began since the last redraw, the kind is now progress and the press does
// nothing.
void RecordingLocalReview::primaryPressed()
{
    const std::optional<VelmoRecording> entry = reviewed();
    if (!entry)
        return;
    using Kind = RecordingReviewModel::Primary::Kind;
    const RecordingReviewModel::Primary primary = RecordingReviewModel::primary(*entry, state());
    switch (primary.kind) {
    case Kind::progress: return;
    case Kind::retryCleanup: m_controller.publication().retryCleanup(entry->id); return;
    case Kind::signIn: m_controller.account().signIn(); return;
    case Kind::retryUpload:
        // Checked again here since an operation may have become pending after the button was last
        // drawn as enabled.
        if (!primary.enabled)
            return;
        // The title as typed is saved first, so the upload publishes it.
        m_controller.publication().rename(entry->id, m_title->text());
        startDetached(m_controller.publication().publish(entry->id));
        return;
    }
}

void RecordingLocalReview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Catches up on the changes skipped while hidden. It comes before the fitting because
    // fitPlayer() counts hidden widgets as having no height.
    refresh();
    // The review may be shown inside another scroll area than before: the filter is taken off the
    // old viewport and put on the new one, and an unchanged viewport is left as it is.
    if (QScrollArea* scroll = pageScrollArea(this); scroll && scroll->viewport() != m_viewport) {
        if (m_viewport)
            m_viewport->removeEventFilter(this);
        m_viewport = scroll->viewport();
        m_viewport->installEventFilter(this);
    }
    // Once the page is laid out, where the picture starts is known.
    QTimer::singleShot(0, this, &RecordingLocalReview::fitPlayer);
}

// Only watches: the event is passed on, so the viewport still handles its own resize. The filter
// is needed because the view's height can change without the review being resized.
bool RecordingLocalReview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_viewport && event->type() == QEvent::Resize)
        fitPlayer();
    return QWidget::eventFilter(watched, event);
}

// Limits the player's height to what the page's view leaves free. Without a scroll area, or while
// hidden, there is nothing to measure and the last limit stays.
void RecordingLocalReview::fitPlayer()
{
    QScrollArea* scroll = pageScrollArea(this);
    if (!scroll || !scroll->widget() || isHidden())
        return;
    // The picture, its transport, the state line and the actions in the page's view: the rest of
    // the view's height below where the picture starts, less what stands under it.
    const int top = m_playerBox->mapTo(scroll->widget(), QPoint(0, 0)).y();
    // Wrapped widgets are asked for their height at the review's full width, which the column
    // gives them because its margins are zero.
    const auto heightOf = [this](QWidget* widget) {
        return widget->isHidden()            ? 0
               : widget->hasHeightForWidth() ? widget->heightForWidth(width())
                                             : widget->sizeHint().height();
    };
    // Each 16 repeats the column's spacing, once above the state line and once above the actions;
    // a change to the spacing in the constructor has to be made here too.
    const int below = 16 + heightOf(m_state) + 16 + heightOf(m_actions) + bottomRoom;
    // With a view 700 high, top at 60 and 120 below, the limit is 520: a width of 800 keeps its
    // 450. In a view 500 high the limit is 320, and the picture shrinks to that. A very low view
    // can make the difference negative; setHeightLimit() raises it to 200. The cast holds because
    // the constructor creates m_playerBox as a ReviewPlayerBox.
    static_cast<ReviewPlayerBox*>(m_playerBox)->setHeightLimit(scroll->viewport()->height() - top - below);
}

} // namespace velmo

#include "moc_RecordingLocalReview.cpp"
