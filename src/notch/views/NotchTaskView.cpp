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

namespace velmo {

namespace {

constexpr double padding = 10;
constexpr double minimumGap = 4;

} // namespace

NotchTaskView::NotchTaskView(AppStore& store, Scheduler& scheduler, QWidget* parent)
    : QAbstractButton(parent), m_store(store), m_scheduler(scheduler)
{
    setFocusPolicy(Qt::NoFocus);
    m_clock = new QLabel(this);
    // Clicks on the clock belong to the chip.
    m_clock->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont clockFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    clockFont.setPixelSize(11);
    m_clock->setFont(clockFont);
    connect(&m_store, &AppStore::settingsChanged, this, &NotchTaskView::refresh);
    connect(&m_store, &AppStore::isRunningChanged, this, &NotchTaskView::tick);
    connect(&m_store, &AppStore::activeTaskIDChanged, this, &NotchTaskView::tick);
    connect(&m_store, &AppStore::tasksChanged, this, &NotchTaskView::tick);
    refresh();
}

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

bool NotchTaskView::showsClock() const
{
    return m_task.estimateMinutes || m_store.settings().showElapsed;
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
    updateTicking();
    tick();
    update();
}

void NotchTaskView::tick()
{
    if (!showsClock())
        return;
    const QString text = NotchTaskClock::label(m_store.elapsed(m_task, m_store.now()), m_task.estimateMinutes);
    if (text == m_clockText)
        return;
    m_clockText = text;
    m_clock->setText(text);
    m_clock->setAccessibleDescription(text);
    layoutClock();
    update();
}

void NotchTaskView::updateTicking()
{
    const bool ticks = isVisible() && showsClock();
    if (ticks == m_ticks.isScheduled())
        return;
    if (ticks)
        m_ticks = m_scheduler.every(1, 0.05, [this] { tick(); });
    else
        m_ticks.cancel();
}

void NotchTaskView::layoutClock()
{
    const QSize size = m_clock->sizeHint();
    m_clock->setGeometry(width() - int(padding) - size.width(), (height() - size.height()) / 2, size.width(),
                         size.height());
}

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
    updateTicking();
    tick();
}

void NotchTaskView::hideEvent(QHideEvent* event)
{
    QAbstractButton::hideEvent(event);
    updateTicking();
}

} // namespace velmo
