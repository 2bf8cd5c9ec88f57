/*
 * Shows a pinned task as a chip, with a painted title and a child label for its clock. tick writes
 * the clock's text from the store's current time, and updateTicking plans the next tick, which
 * calls both again, so a running clock keeps itself going one scheduled step at a time. Store,
 * settings, task and scheme changes cancel the planned step and start over from the new state. The
 * title takes the room the clock leaves, so the label is placed before the title is measured.
 */
#include "NotchTaskView.h"

#include "NotchChipColors.h"

#include "notch/NotchTaskClock.h"
#include "notch/NotchTaskTextLayout.h"
#include "store/AppStore.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmo {

namespace {

constexpr double padding = 10;
constexpr double minimumGap = 4;
// How long after a second changes its tick comes: clocks drift by less.
constexpr double tickMargin = 0.01;

} // namespace

NotchTaskView::NotchTaskView(AppStore& store, Scheduler& scheduler, QWidget* parent)
    : QAbstractButton(parent)
    , m_store(store)
    , m_scheduler(scheduler)
{
    setFocusPolicy(Qt::NoFocus);
    m_clock = new QLabel(this);
    // Clicks on the clock belong to the chip.
    m_clock->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont clockFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    clockFont.setPixelSize(11);
    m_clock->setFont(clockFont);
    // Inside a button a label would take the button's text role.
    m_clock->setForegroundRole(QPalette::WindowText);
    connect(&m_store.settings(), &SettingsStore::changed, this, &NotchTaskView::refresh);
    // Starting, stopping or correcting the task changes the clock at once.
    for (const auto change : {&TaskStore::isRunningChanged, &TaskStore::activeIDChanged, &TaskStore::changed}) {
        connect(&m_store.tasks(), change, this, [this] {
            // The planned tick was timed from the old state, and updateTicking leaves an already
            // scheduled one alone. Without the cancel the old timing would stand.
            m_ticks.cancel();
            tick();
            updateTicking();
        });
    }
    refresh();
}

// The strip calls this at each relayout. An equal task returns early, so the planned tick is not
// disturbed.
void NotchTaskView::setTask(const FocusTask& task)
{
    if (task == m_task)
        return;
    m_task = task;
    refresh();
}

void NotchTaskView::setScheme(NotchChipScheme scheme)
{
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    refresh();
}

// An estimate brings up the clock even when showing elapsed time is switched off in the settings.
bool NotchTaskView::showsClock() const
{
    return m_task.estimateMinutes || m_store.settings().current().showElapsed;
}

void NotchTaskView::refresh()
{
    setAccessibleName(QStringLiteral("Hide pinned task: ") + m_task.title);
    setToolTip(m_task.title + QStringLiteral("\nClick to unpin this task"));
    m_clock->setAccessibleName(m_task.estimateMinutes ? QStringLiteral("Estimated time remaining")
                                                      : QStringLiteral("Elapsed time"));
    QPalette palette = m_clock->palette();
    palette.setColor(QPalette::WindowText, NotchChipColors::secondary(m_scheme));
    m_clock->setPalette(palette);
    m_clock->setVisible(showsClock());
    m_ticks.cancel();
    tick();
    updateTicking();
    update();
}

void NotchTaskView::tick()
{
    if (!showsClock())
        return;
    const QString text = NotchTaskClock::label(m_store.tasks().elapsed(m_task, m_store.now()), m_task.estimateMinutes);
    if (text == m_clockText)
        return;
    m_clockText = text;
    m_clock->setText(text);
    m_clock->setAccessibleDescription(text);
    // A new text can change the label's width, and titleRect reads the label's geometry, so the
    // label is placed before the repaint.
    layoutClock();
    update();
}

bool NotchTaskView::clockRuns() const
{
    return m_store.tasks().isRunning() && m_store.tasks().activeID() == m_task.id;
}

void NotchTaskView::updateTicking()
{
    // Only a running task's clock changes; a stopped one waits for the store to start it.
    if (!isVisible() || !showsClock() || !clockRuns()) {
        m_ticks.cancel();
        return;
    }
    if (m_ticks.isScheduled())
        return;
    // The next tick comes just after the shown second changes, so the clock never lags by
    // most of a second: time spent rounds down, time left rounds up.
    const double elapsed = m_store.tasks().elapsed(m_task, m_store.now());
    // Example: an estimate of 25 minutes with 100.3 s spent leaves 1399.7 s, whose fraction says
    // the next change is 0.7 s away. Without an estimate, 100.3 s spent is also 0.7 s short of
    // 101. Either way the tick is planned 0.71 s ahead.
    const double counted = m_task.estimateMinutes ? double(*m_task.estimateMinutes) * 60 - elapsed : elapsed;
    double untilChange = m_task.estimateMinutes ? counted - std::floor(counted) : std::ceil(counted) - counted;
    // On an exact second the distance is 0, though the next change is a whole second away. Once
    // the estimate is exceeded, counted is negative and the clock simply ticks about once a
    // second.
    if (!std::isfinite(untilChange) || untilChange <= 0 || counted < 0)
        untilChange = 1;
    m_ticks = m_scheduler.after(untilChange + tickMargin, [this] {
        // Drops the handle of the work now running, so that updateTicking finds the place free for
        // the next one.
        m_ticks = ScheduledWork();
        tick();
        updateTicking();
    });
}

void NotchTaskView::layoutClock()
{
    const QSize size = m_clock->sizeHint();
    m_clock->setGeometry(width() - int(padding) - size.width(), (height() - size.height()) / 2, size.width(),
                         size.height());
}

// With a chip 200 wide and a clock 40 wide, the clock starts at 150 and the title runs from 10 to
// 146. In a chip too narrow for both, the title's width stops at 0.
QRectF NotchTaskView::titleRect() const
{
    double right = width() - padding;
    if (showsClock())
        right = m_clock->geometry().left() - minimumGap;
    return QRectF(padding, 0, std::max(0.0, right - padding), height());
}

QString NotchTaskView::displayedTitle() const
{
    const QFontMetricsF metrics(NotchTaskTextLayout::titleFont());
    return metrics.elidedText(NotchTaskTextLayout::normalized(m_task.title), Qt::ElideRight, titleRect().width());
}

void NotchTaskView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(NotchTaskTextLayout::titleFont());
    painter.setPen(NotchChipColors::primary(m_scheme));
    painter.drawText(titleRect(), Qt::AlignLeft | Qt::AlignVCenter, displayedTitle());
}

void NotchTaskView::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    layoutClock();
}

void NotchTaskView::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    // No ticks are planned while the chip is hidden, so the text may be out of date and is renewed
    // before the next tick is planned.
    tick();
    updateTicking();
}

void NotchTaskView::hideEvent(QHideEvent* event)
{
    QAbstractButton::hideEvent(event);
    updateTicking();
}

} // namespace velmo

#include "moc_NotchTaskView.cpp"
