#include "StudioPreviewFrame.h"

#include "RecordingEditorGeometry.h"
#include "StudioEditorPlayback.h"
#include "recording/views/RecordingPlayerView.h"
#include "ui/DashboardControls.h"
#include "ui/SettingsControls.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QTimer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmo {

namespace {

constexpr double frameRadius = 12;
constexpr double spinnerRadius = 10;
constexpr int spinnerPadding = 14;
constexpr int errorPadding = 12;
// The error's column keeps this far from the frame's sides.
constexpr int errorInset = 12;

// A layer drawn as a filled shape behind its children: the spinner's dark rounded backing,
// the error's darker one.
class Backing final : public QWidget {
public:
    Backing(QColor colour, double radius, QWidget* parent) : QWidget(parent), m_colour(colour), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }

private:
    QColor m_colour;
    double m_radius;
};

QRect centred(QSize size, const QRect& area)
{
    size = size.boundedTo(area.size());
    return QRect(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2,
                 size.width(), size.height());
}

} // namespace

// The frame: as high as its width gives at the captured frame's proportions, and when the page
// gives another shape, the picture area fitted and centred inside it. Its one child, the stage,
// is that picture area, rounded, and holds the layers.
class StudioPreviewFrame::Frame final : public QWidget {
public:
    Frame(StudioPreviewFrame& owner, QWidget* parent) : QWidget(parent), m_owner(owner)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        stage = new Stage(owner, this);
        stage->setAccessibleName(QStringLiteral("Studio preview"));
        // It holds the keyboard while the preview loads again after "Retry preview".
        stage->setFocusPolicy(Qt::ClickFocus);
    }

    void setRatio(double ratio)
    {
        if (ratio == m_ratio)
            return;
        m_ratio = ratio;
        updateGeometry();
        placeStage();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return int(std::lround(width / m_ratio)); }
    QSize sizeHint() const override { return {560, heightForWidth(560)}; }
    QSize minimumSizeHint() const override { return {120, 0}; }

    // The picture area with its layers: black, the media, the spinner and the error.
    class Stage final : public QWidget {
    public:
        Stage(StudioPreviewFrame& owner, QWidget* parent) : QWidget(parent), m_owner(owner)
        {
            setAttribute(Qt::WA_OpaquePaintEvent);
        }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            painter.fillRect(rect(), Qt::black);
            const QImage& still = m_owner.m_playback.image();
            QWidget* overlay = m_owner.overlay();
            if (m_owner.m_picking && !still.isNull() && !overlay->isHidden()) {
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(overlay->geometry(), still);
            }
        }
        void resizeEvent(QResizeEvent* event) override
        {
            QWidget::resizeEvent(event);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), frameRadius, frameRadius);
            setMask(QRegion(shape.toFillPolygon().toPolygon()));
            m_owner.placeLayers();
        }

    private:
        StudioPreviewFrame& m_owner;
    };

    Stage* stage = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        placeStage();
    }

private:
    void placeStage()
    {
        const QRectF area = RecordingEditorGeometry::pictureRect(QRectF(rect()), m_ratio);
        stage->setGeometry(area.toRect());
        // A stage that keeps its size (the ratio changed back and forth) still lays out again.
        m_owner.placeLayers();
    }

    StudioPreviewFrame& m_owner;
    double m_ratio = 16.0 / 9.0;
};

// The clear layer over the still that takes the pointer: a press, its moves and the release are
// one drag, measured in its own points; while an area is picked the drag's band is drawn.
class StudioPreviewFrame::Overlay final : public QWidget {
public:
    Overlay(StudioPreviewFrame& owner, QWidget* parent) : QWidget(parent), m_owner(owner)
    {
        setCursor(Qt::CrossCursor);
    }

    void forget() { m_pressed = false; }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) {
            QWidget::mousePressEvent(event);
            return;
        }
        m_pressed = true;
        m_start = event->position();
        m_owner.dragged(m_start, m_start);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_pressed)
            m_owner.dragged(m_start, event->position());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !m_pressed) {
            QWidget::mouseReleaseEvent(event);
            return;
        }
        m_pressed = false;
        const QPointF end = event->position();
        m_owner.dragged(m_start, end);
        // The last thing done here: the page may end picking, or rebuild, in answer.
        m_owner.released(m_start, end, QSizeF(size()));
    }
    void paintEvent(QPaintEvent*) override
    {
        const std::optional<QPointF>& a = m_owner.m_dragStart;
        const std::optional<QPointF>& b = m_owner.m_dragEnd;
        if (m_owner.m_picking != QStringLiteral("highlight") || !a || !b)
            return;
        const QRectF band(QPointF(std::min(a->x(), b->x()), std::min(a->y(), b->y())),
                          QSizeF(std::abs(b->x() - a->x()), std::abs(b->y() - a->y())));
        const QColor accent = palette().color(QPalette::Highlight);
        QColor fill = accent;
        fill.setAlphaF(0.2);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(band, fill);
        painter.setPen(QPen(accent, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(band);
    }

private:
    StudioPreviewFrame& m_owner;
    bool m_pressed = false;
    QPointF m_start;
};

StudioPreviewFrame::StudioPreviewFrame(StudioEditorPlayback& playback, QWidget* parent)
    : QWidget(parent)
    , m_playback(playback)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_frame = new Frame(*this, this);
    column->addWidget(m_frame);
    QWidget* stage = m_frame->stage;

    // The player view is made once and kept: hidden while picking, shown again after.
    m_playerView = new RecordingPlayerView(playback.player(), stage);
    // The timeline under the preview is its one transport.
    m_playerView->setTransportVisible(false);
    m_overlayWidget = new Overlay(*this, stage);
    m_overlayWidget->hide();

    m_spinnerBacking = new Backing(QColor(0, 0, 0, 128), spinnerRadius, stage);
    auto* spinning = new QHBoxLayout(m_spinnerBacking);
    spinning->setContentsMargins(spinnerPadding, spinnerPadding, spinnerPadding, spinnerPadding);
    auto* spinner = new QProgressBar(m_spinnerBacking);
    spinner->setRange(0, 0);
    spinner->setFixedSize(40, 6);
    spinner->setTextVisible(false);
    spinner->setAccessibleName(QStringLiteral("Loading preview"));
    spinning->addWidget(spinner);
    m_spinnerBacking->hide();

    m_errorPanel = new Backing(QColor(0, 0, 0, 204), 0, stage);
    // White on the dark backing, whatever the page's colours: the text, and "Retry preview" as a
    // dark button with white text.
    QPalette white = m_errorPanel->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            white.setColor(group, role, Qt::white);
        white.setColor(group, QPalette::Button, QColor(58, 58, 60));
    }
    m_errorPanel->setPalette(white);
    auto* error = new QVBoxLayout(m_errorPanel);
    error->setContentsMargins(errorPadding, errorPadding, errorPadding, errorPadding);
    error->setSpacing(8);
    m_errorText = SettingsControls::text(QString(), 12, m_errorPanel);
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignCenter);
    error->addWidget(m_errorText);
    m_retry = SettingsControls::button(QStringLiteral("Retry preview"), m_errorPanel);
    error->addWidget(m_retry, 0, Qt::AlignHCenter);
    m_errorPanel->hide();

    m_instructionRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_instructionRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_instruction = SettingsControls::text(QString(), 12, m_instructionRow, QFont::Normal, true);
    row->addWidget(m_instruction, 1);
    m_cancel = SettingsControls::button(QStringLiteral("Cancel selection"), m_instructionRow);
    row->addWidget(m_cancel, 0, Qt::AlignVCenter);
    column->addWidget(m_instructionRow);

    m_hint = SettingsControls::text(hintText(), 11, this, QFont::Normal, true);
    column->addWidget(m_hint);
    // Given more height than its proportions ask for, the section keeps the frame at them.
    column->addStretch(1);

    connect(m_retry, &QPushButton::clicked, this, &StudioPreviewFrame::retryRequested);
    connect(m_cancel, &QPushButton::clicked, this, &StudioPreviewFrame::cancelSelectionRequested);
    connect(&playback, &StudioEditorPlayback::imageChanged, this, &StudioPreviewFrame::refresh);
    connect(&playback, &StudioEditorPlayback::loadingChanged, this, &StudioPreviewFrame::refresh);
    connect(&playback, &StudioEditorPlayback::errorChanged, this, &StudioPreviewFrame::refresh);
    refresh();
}

QWidget* StudioPreviewFrame::frame() const
{
    return m_frame;
}

QWidget* StudioPreviewFrame::overlay() const
{
    return m_overlayWidget;
}

QWidget* StudioPreviewFrame::spinner() const
{
    return m_spinnerBacking;
}

void StudioPreviewFrame::setFrameSize(int width, int height)
{
    m_frame->setRatio(RecordingEditorGeometry::aspectRatio(width, height));
}

void StudioPreviewFrame::setPicking(const std::optional<QString>& picking)
{
    if (picking == m_picking)
        return;
    m_picking = picking;
    m_dragStart.reset();
    m_dragEnd.reset();
    m_overlayWidget->forget();
    refresh();
}

void StudioPreviewFrame::setRendering(bool rendering)
{
    m_frame->setEnabled(!rendering);
}

void StudioPreviewFrame::refresh()
{
    const bool picking = m_picking.has_value();
    const bool zoom = m_picking == QStringLiteral("zoom");
    m_playerView->setVisible(!picking);
    m_overlayWidget->setVisible(picking && !m_playback.image().isNull());
    m_overlayWidget->setAccessibleName(zoom ? zoomOverlayName() : areaOverlayName());
    m_spinnerBacking->setVisible(m_playback.loading());
    const std::optional<QString>& error = m_playback.error();
    m_errorText->setText(error.value_or(QString()));
    // Hiding the panel under the keyboard would leave it on nothing, or on whatever Qt finds
    // next: it goes on to what the user does next.
    const bool panelHadFocus = !error && m_errorPanel->isVisible()
                               && m_errorPanel->isAncestorOf(QApplication::focusWidget());
    m_errorPanel->setVisible(error.has_value());
    if (panelHadFocus)
        handFocusOn();
    else if (error)
        m_focusWaitsForNext = false;
    m_instruction->setText(zoom ? zoomInstruction() : areaInstruction());
    m_instructionRow->setVisible(picking);
    m_hint->setVisible(!picking);
    placeLayers();
    m_frame->stage->update();
}

void StudioPreviewFrame::setNextControl(QWidget* control)
{
    if (m_next)
        m_next->removeEventFilter(this);
    m_next = control;
    if (m_next)
        m_next->installEventFilter(this);
}

void StudioPreviewFrame::handFocusOn()
{
    if (m_next && m_next->isVisible() && m_next->isEnabled()) {
        m_focusWaitsForNext = false;
        m_next->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Play is disabled while the preview loads: the picture holds the keyboard meanwhile.
    m_focusWaitsForNext = m_next != nullptr;
    m_frame->stage->setFocus(Qt::OtherFocusReason);
}

bool StudioPreviewFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_next && m_focusWaitsForNext
        && (event->type() == QEvent::EnabledChange || event->type() == QEvent::ShowToParent)) {
        // Only while the user has not gone elsewhere meanwhile.
        if (QApplication::focusWidget() != m_frame->stage)
            m_focusWaitsForNext = false;
        else if (m_next->isEnabled() && m_next->isVisible())
            QTimer::singleShot(0, this, [this] {
                if (m_focusWaitsForNext && QApplication::focusWidget() == m_frame->stage)
                    handFocusOn();
            });
    }
    return QWidget::eventFilter(watched, event);
}

void StudioPreviewFrame::placeLayers()
{
    if (!m_frame || !m_errorPanel)
        return;
    QWidget* stage = m_frame->stage;
    const QRect area = stage->rect();
    m_playerView->setGeometry(area);
    const QImage& still = m_playback.image();
    const QRectF shown =
        still.isNull() || still.height() <= 0
            ? QRectF()
            : RecordingEditorGeometry::pictureRect(QRectF(area), double(still.width()) / still.height());
    m_overlayWidget->setGeometry(shown.toRect());
    m_spinnerBacking->setGeometry(centred(m_spinnerBacking->sizeHint(), area));
    const QRect room = area.adjusted(errorInset, errorInset, -errorInset, -errorInset);
    const int width = std::min(m_errorPanel->sizeHint().width(), std::max(room.width(), 0));
    const int height =
        m_errorPanel->hasHeightForWidth() ? m_errorPanel->heightForWidth(width) : m_errorPanel->sizeHint().height();
    m_errorPanel->setGeometry(centred(QSize(width, height), room));
    m_overlayWidget->raise();
    m_spinnerBacking->raise();
    m_errorPanel->raise();
}

void StudioPreviewFrame::dragged(QPointF start, QPointF end)
{
    m_dragStart = start;
    m_dragEnd = end;
    m_overlayWidget->update();
}

void StudioPreviewFrame::released(QPointF start, QPointF end, QSizeF size)
{
    if (!m_picking)
        return;
    if (*m_picking == QStringLiteral("zoom")) {
        if (const std::optional<StudioPoint> p = RecordingEditorGeometry::point(end, size))
            Q_EMIT zoomFocusChosen(QPointF(p->x, p->y));
        return;
    }
    if (const std::optional<StudioRect> r = RecordingEditorGeometry::rectangle(start, end, size))
        Q_EMIT areaChosen(QRectF(r->origin.x, r->origin.y, r->size.width, r->size.height));
}

} // namespace velmo

#include "moc_StudioPreviewFrame.cpp"
