/*
 * Draws the eyes and animates their pupils. New offsets and a change of activity both lead to
 * refresh(), which picks a target and either jumps there or starts a glide. The glide's ticks move
 * the shown offsets between start and target and request a repaint, and painting reads only the
 * shown offsets.
 */
#include "NotchEyesView.h"

#include "notch/NotchEyeTracking.h"

#include <QPainter>
#include <QVariantAnimation>

namespace velmo {

namespace {

QSizeF between(QSizeF from, QSizeF to, double t)
{
    return from + (to - from) * t;
}

} // namespace

NotchEyesView::NotchEyesView(NotchEyeTracking& tracking, std::function<bool()> reduceMotion, QWidget* parent)
    : QAbstractButton(parent)
    , m_tracking(&tracking)
    , m_reduceMotion(std::move(reduceMotion))
{
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Hide pinned task"));
    setToolTip(QStringLiteral("Click to hide the pinned task"));
    m_glide = new QVariantAnimation(this);
    m_glide->setStartValue(0.0);
    m_glide->setEndValue(1.0);
    m_glide->setDuration(int(NotchEyesMetrics::glideSeconds * 1000));
    m_glide->setEasingCurve(QEasingCurve::OutQuad);
    // The animation runs only from 0 to 1; the offsets are interpolated here, so one animation
    // moves both pupils in step.
    connect(m_glide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        m_shown = NotchEyeOffsets{between(m_start.left, m_target.left, t), between(m_start.right, m_target.right, t)};
        update();
    });
    connect(&tracking, &NotchEyeTracking::offsetsChanged, this, &NotchEyesView::refresh);
}

NotchEyesView::~NotchEyesView() = default;

// An empty reduceMotion callback counts as no wish for reduced motion.
bool NotchEyesView::follows() const
{
    return m_active && !(m_reduceMotion && m_reduceMotion());
}

bool NotchEyesView::isGliding() const
{
    return m_glide->state() == QAbstractAnimation::Running;
}

void NotchEyesView::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    refresh();
}

void NotchEyesView::refresh()
{
    // Default offsets also stand in once the tracking object is gone, which the QPointer shows as
    // null.
    const NotchEyeOffsets target = (follows() && m_tracking) ? m_tracking->offsets() : NotchEyeOffsets{};
    // An equal target is not enough to stop here: if following ends during a glide to the centre,
    // the code below must still end that glide at once.
    if (target == m_target && !isGliding() && m_shown == target)
        return;
    m_target = target;
    // With no following, or nobody to see it, the pupils jump to the target without a glide.
    if (!follows() || !isVisible()) {
        m_glide->stop();
        m_shown = target;
        update();
        return;
    }
    // Starting from where the pupils are drawn now keeps a new target in mid-glide from making
    // them jump.
    m_start = m_shown;
    // start() does nothing on a running animation, so it is stopped first to begin again from 0.
    m_glide->stop();
    m_glide->start();
}

void NotchEyesView::paintEvent(QPaintEvent*)
{
    using namespace NotchEyesMetrics;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The row is 2 * 9 + 4 = 22 wide; in a slot of 44 the eyes begin at 11 and 24.
    const double rowWidth = 2 * eyeWidth + spacing;
    const double left = (width() - rowWidth) / 2;
    const double top = (height() - eyeHeight) / 2;
    const QSizeF offsets[] = {m_shown.left, m_shown.right};
    for (int i = 0; i < 2; ++i) {
        const QRectF eye(left + i * (eyeWidth + spacing), top, eyeWidth, eyeHeight);
        painter.setBrush(Qt::white);
        painter.drawEllipse(eye);
        const QPointF centre = eye.center() + QPointF(offsets[i].width(), offsets[i].height());
        painter.setBrush(Qt::black);
        painter.drawEllipse(centre, pupilDiameter / 2, pupilDiameter / 2);
    }
}

} // namespace velmo

#include "moc_NotchEyesView.cpp"
