/*
 * Arranges the strip's parts in one row and paints the backdrop behind them. Changes in the
 * presentation, the tasks, the settings, the palette or the view's size all lead to relayout,
 * which works out the whole row again: it picks what each slot shows, fills and places those
 * parts, and rebuilds the outline. paintEvent then fills that stored outline, and NotchPanel cuts
 * its window mask from it when outlineChanged is emitted. Clicks go the other way, through the
 * actions taken from the context.
 */
#include "NotchStripView.h"

#include "NotchCameraButton.h"
#include "NotchEyesView.h"
#include "NotchRecordingControls.h"
#include "NotchReminderView.h"
#include "NotchTaskView.h"

#include "store/AppStore.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>

#include <cmath>

namespace velmo {

// The store and the presentation are held by reference and must outlive the view.
NotchStripView::NotchStripView(const NotchWindowContext& context, QWidget* parent)
    : QWidget(parent)
    , m_store(context.store)
    , m_presentation(context.presentation)
    , m_actions(context.actions)
    , m_desktopShowsThrough(context.desktopShowsThrough)
{
    m_camera = new NotchCameraButton(this);
    m_firstTask = new NotchTaskView(m_store, context.scheduler, this);
    m_secondTask = new NotchTaskView(m_store, context.scheduler, this);
    m_reminder = new NotchReminderView(this);
    m_recording =
        new NotchRecordingControls(m_actions.pauseRecording, m_actions.stopRecording, m_actions.restartRecording, this);
    m_eyes = new NotchEyesView(m_presentation.eyeTracking(), context.reduceMotion, this);

    // Each control reads what it acts on before it acts: the action may change the strip.
    connect(m_camera, &QAbstractButton::clicked, this, [this] { m_actions.toggle(); });
    connect(m_eyes, &QAbstractButton::clicked, this, [this] { m_actions.toggle(); });
    for (NotchTaskView* chip : {m_firstTask, m_secondTask}) {
        connect(chip, &QAbstractButton::clicked, this, [this, chip] {
            // Hiding a pin can lead back into relayout, which may give this very chip another task
            // while the action still runs. The copied id stays that of the clicked task.
            const QUuid id = chip->task().id;
            m_actions.hidePinned(id);
        });
    }
    connect(m_reminder, &QAbstractButton::clicked, this, [this] {
        const QString id = m_reminder->reminder().id;
        m_actions.dismissReminder(id);
    });

    // The list deduces a single pointer type, so a signal with a different signature needs a
    // connection of its own.
    for (const auto change : {&NotchPresentation::reminderChanged, &NotchPresentation::recordingChanged,
                              &NotchPresentation::interfaceHiddenChanged, &NotchPresentation::taskWidthChanged,
                              &NotchPresentation::secondTaskWidthChanged, &NotchPresentation::eyesWidthChanged,
                              &NotchPresentation::stripVisibleChanged, &NotchPresentation::cameraWidthChanged,
                              &NotchPresentation::stripHeightChanged, &NotchPresentation::leadingInsetChanged,
                              &NotchPresentation::topInsetChanged})
        connect(&m_presentation, change, this, &NotchStripView::relayout);
    for (const auto change : {&TaskStore::changed, &TaskStore::pinnedIDChanged, &TaskStore::secondPinnedIDChanged,
                              &TaskStore::activeIDChanged})
        connect(&m_store.tasks(), change, this, &NotchStripView::relayout);
    connect(&m_store.settings(), &SettingsStore::changed, this, &NotchStripView::relayout);
    relayout();
}

// The parts' widths are summed as the presentation gives them, whether or not a part is shown.
// With a leading inset of 5 and widths of 100, 180, 0 and 40, the row runs from 5 to 325.
QRectF NotchStripView::rowRect() const
{
    const NotchPresentation& p = m_presentation;
    return QRectF(p.leadingInset(), p.topInset(), p.taskWidth() + p.cameraWidth() + p.secondTaskWidth() + p.eyesWidth(),
                  p.stripHeight());
}

QPainterPath NotchStripView::outline() const
{
    return m_outline;
}

QColor NotchStripView::backdrop() const
{
    // A reminder or a recording overrides the chosen backdrop, because their views draw in white
    // or in the dark scheme's colours.
    if (m_presentation.reminder() || m_presentation.recording())
        return Qt::black;
    const Settings& settings = m_store.settings().current();
    switch (settings.taskBackdrop) {
    case TaskBackdrop::black: return Qt::black;
    case TaskBackdrop::matchDesktop: return m_showsThrough ? QColor(Qt::transparent) : QColor(Qt::black);
    case TaskBackdrop::custom: break;
    }
    // The finite test comes first because std::clamp passes NaN through. An infinite component
    // becomes 0 as well, while 1.7 becomes 1.
    const auto component = [](double c) { return std::isfinite(c) ? std::clamp(c, 0.0, 1.0) : 0.0; };
    return QColor::fromRgbF(float(component(settings.taskCustomRed)), float(component(settings.taskCustomGreen)),
                            float(component(settings.taskCustomBlue)));
}

NotchChipScheme NotchStripView::taskScheme() const
{
    // The desktop's scheme is the application's palette, which follows the desktop; where
    // the desktop cannot show through, the chips sit on black.
    const bool desktopDark = !m_showsThrough || QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    return NotchChipSchemes::forTasks(m_store.settings().current(),
                                      desktopDark ? NotchChipScheme::dark : NotchChipScheme::light);
}

// Rounds both edges and takes the width from their difference. A part at 10.4 that is 100.3 wide
// covers pixels 10 up to 111, and its neighbour, starting at 110.7, also rounds to 111. Rounding
// the width by itself would give 100 and leave a pixel open between them.
QRect NotchStripView::pixelRect(double left, double top, double width, double height)
{
    // Whole pixels whose edges are the rounded edges, so neighbours meet without a gap.
    const int x0 = int(std::lround(left)), x1 = int(std::lround(left + width));
    const int y0 = int(std::lround(top)), y1 = int(std::lround(top + height));
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

// Safe to repeat at any change, as it derives everything from the current state. The order
// matters: m_showsThrough is settled before taskScheme reads it, and a part gets its content and
// geometry before it is made visible, so it never appears with old ones.
void NotchStripView::relayout()
{
    const NotchPresentation& p = m_presentation;
    const std::vector<FocusTask> pins = m_store.tasks().pinned();
    const Settings& settings = m_store.settings().current();
    // Asked here rather than at every paint, which comes each second with a running clock.
    m_showsThrough =
        settings.taskBackdrop == TaskBackdrop::matchDesktop && m_desktopShowsThrough && m_desktopShowsThrough();
    const QRectF row = rowRect();
    const double height = p.stripHeight();
    const bool showsPins = !p.interfaceHidden() && !pins.empty();
    const NotchChipScheme scheme = taskScheme();

    // Each part is shown or hidden once: hiding and showing again would restart its clock
    // and tell assistive technologies it went away.
    enum class Leading { none, recording, reminder, task };
    // The leading slot holds one part at most: a recording wins over a reminder, and a reminder
    // over the first pin. With a task width of 0 the slot stays empty whatever is going on.
    Leading leading = Leading::none;
    if (p.taskWidth() > 0) {
        if (p.recording())
            leading = Leading::recording;
        else if (p.reminder())
            leading = Leading::reminder;
        else if (showsPins)
            leading = Leading::task;
    }
    double x = row.x();
    const QRect leadingSlot = pixelRect(x, row.y(), p.taskWidth(), height);
    if (leading == Leading::recording) {
        m_recording->setStatus(*p.recording());
        m_recording->setGeometry(leadingSlot);
    } else if (leading == Leading::reminder) {
        m_reminder->setReminder(*p.reminder());
        m_reminder->setGeometry(leadingSlot);
    } else if (leading == Leading::task) {
        m_firstTask->setTask(pins[0]);
        m_firstTask->setScheme(scheme);
        m_firstTask->setGeometry(leadingSlot);
    }
    m_recording->setVisible(leading == Leading::recording);
    m_reminder->setVisible(leading == Leading::reminder);
    m_firstTask->setVisible(leading == Leading::task);
    // Advances by the unrounded width; pixelRect rounds each edge from this running position, so
    // rounding errors do not add up along the row.
    x += p.taskWidth();
    m_camera->setGeometry(pixelRect(x, row.y(), p.cameraWidth(), height));
    x += p.cameraWidth();

    // A reminder empties the right side, even when a recording has taken the leading slot from it.
    // A recording alone leaves the right side as it is.
    const bool second = !p.reminder() && p.secondTaskWidth() > 0 && showsPins && pins.size() >= 2;
    // The eyes need exactly one pin. They start at the same x as the second task, and the two
    // conditions exclude each other, so they cannot overlap. With two pins but a second width of
    // 0, neither is shown.
    const bool eyes =
        !second && !p.reminder() && showsPins && settings.showNotchEyes && p.eyesWidth() > 0 && pins.size() == 1;
    if (second) {
        m_secondTask->setTask(pins[1]);
        m_secondTask->setScheme(scheme);
        m_secondTask->setGeometry(pixelRect(x, row.y(), p.secondTaskWidth(), height));
    }
    m_secondTask->setVisible(second);
    if (eyes)
        m_eyes->setGeometry(pixelRect(x, row.y(), p.eyesWidth(), height));
    m_eyes->setVisible(eyes);
    m_eyes->setActive(p.stripVisible());
    m_eyes->refresh();

    const QPainterPath outline = m_corners.path(row);
    // The signal is sent only for a real change, which spares the window a new mask on each
    // relayout. m_outline is assigned before the signal because NotchPanel::applyMask reads
    // outline() in response.
    if (outline != m_outline) {
        m_outline = outline;
        Q_EMIT outlineChanged();
    }
    update();
}

void NotchStripView::paintEvent(QPaintEvent*)
{
    // Uses m_showsThrough as the last relayout left it. A fully transparent colour paints nothing,
    // which leaves the translucent window clear behind the chips.
    const QColor color = backdrop();
    if (color.alpha() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(m_outline, color);
}

void NotchStripView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void NotchStripView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // taskScheme reads the application's palette only during a layout, so a switch between light
    // and dark reaches the chips through this call.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        relayout();
}

} // namespace velmo

#include "moc_NotchStripView.cpp"
