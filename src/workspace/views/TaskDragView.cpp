// The task list's drag and drop: the row host with its drop hint, the drag handle, the tracker
// that follows the pointer during a drag, and the floating preview.
#include "TaskDragView.h"

#include "TaskDragSourceAccessible.h"
#include "TaskRow.h"
#include "TaskTextLayout.h"
#include "ui/FocusRing.h"
#include "workspace/TaskDragGeometry.h"

#include "platform/Scheduler.h"
#include "store/AppStore.h"
#include "ui/DashboardPalette.h"
#include "ui/TaskDragging.h"
#include "ui/ViewContext.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmo {

namespace {

// Gives -1 for a task that is no longer in the list; positionDropHint then leaves the line where
// it was.
qsizetype indexOfTask(const AppStore& store, const QUuid& id)
{
    const auto& tasks = store.tasks().list();
    const auto it = std::find_if(tasks.begin(), tasks.end(), [&](const FocusTask& t) { return t.id == id; });
    return it == tasks.end() ? -1 : qsizetype(it - tasks.begin());
}

// Used both to measure the tag in the tracker and to elide and draw its text, so the two cannot
// drift apart.
QFont previewFont()
{
    QFont f;
    f.setPixelSize(13);
    return f;
}

} // namespace

// The dark tag with the task's title that follows the pointer. It never takes the mouse.
class TaskReorderPreview : public QWidget {
public:
    explicit TaskReorderPreview(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("TaskReorderPreview"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

    // The tracker sets this before it works out the width, which depends on it.
    QString title;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 7, 7);
        p.fillPath(path, QColor::fromRgbF(0, 0, 0, 0.94));
        p.setFont(previewFont());
        p.setPen(Qt::white);
        // The padding is 12 pixels at each side and 8 above and below: a tag 200 wide leaves 176
        // for the title, and a longer title ends in an ellipsis.
        const QRect text = rect().adjusted(12, 8, -12, -8);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(previewFont()).elidedText(title, Qt::ElideRight, text.width()));
    }
};

// One drag: the preview, the nearest row and its hint, the autoscroll timer and the key
// watcher. While it lives it may own the closed-hand cursor; stopping gives everything back.
class TaskReorderTracking : public QObject {
public:
    TaskReorderTracking(TaskDragSourceView* source, QScrollArea* scroll, QWidget* window, Scheduler& scheduler)
        : m_source(source)
        , m_scroll(scroll)
        , m_window(window)
    {
        // A child of the window rather than of the list, so the viewport does not clip it.
        m_preview = new TaskReorderPreview(window);
        m_preview->title = source->title();
        const double width =
            TaskDragGeometry::previewWidth(QFontMetricsF(previewFont()).horizontalAdvance(m_preview->title));
        // Rounded up, so that a fractional text width does not cost the title its last letters.
        m_preview->resize(int(std::ceil(width)), int(TaskDragGeometry::previewHeight));
        m_preview->raise();
        // Stays hidden until an update finds the pointer inside the viewport.
        m_preview->hide();
        // The cursor, the key filter and the timer are taken only when the window is on screen.
        // The flags record what was taken, so that stop() gives back just that.
        if (window->isVisible()) {
            QGuiApplication::setOverrideCursor(Qt::ClosedHandCursor);
            m_ownsCursor = true;
            qApp->installEventFilter(this);
            m_monitoring = true;
            // Replays the last pointer position, so the list goes on scrolling while the pointer
            // rests and no mouse moves arrive. Nothing may follow the update in this callback,
            // because it can destroy the tracker.
            m_timer = scheduler.every(TaskDragGeometry::autoscrollInterval, 0, [this] {
                if (m_timer.isScheduled() && m_lastGlobal)
                    update(*m_lastGlobal, true);
            });
        }
    }

    ~TaskReorderTracking() override { stop(); }

    TaskDropRow* destination() const { return m_destination; }
    TaskReorderPreview* preview() const { return m_preview; }

    // Follows the pointer at `global`. Returns false when the drag ended meanwhile, after
    // which the tracker is gone.
    bool update(QPointF global, bool autoscroll)
    {
        m_lastGlobal = global;
        // The list or the window can be deleted during a drag. The drag then stays open without a
        // destination, hence true.
        if (!m_source || !m_scroll || !m_window || !m_scroll->viewport()) {
            clearDestination();
            return true;
        }
        // A window hidden in the middle of a drag cancels it. finishDraggingTask deletes this
        // tracker, so no member may be touched after the call.
        if (m_ownsCursor && !m_window->isVisible()) {
            m_source->finishDraggingTask(true);
            return false;
        }
        QWidget* clip = m_scroll->viewport();
        const QPointF inClip = clip->mapFromGlobal(global);
        const bool inside = QRectF(clip->rect()).contains(inClip);
        m_preview->setVisible(inside);
        // Outside the viewport there is no tag, no scrolling and no destination, so letting go
        // there counts as a cancelled drag.
        if (!inside) {
            clearDestination();
            return true;
        }

        if (autoscroll && m_scroll->widget()) {
            QScrollBar* bar = m_scroll->verticalScrollBar();
            const double top = bar->value();
            // The pointer is handed over in content coordinates: scrolled to 120 with the pointer
            // 30 below the viewport's top, it is at 150. The bottom is the larger of the content's
            // height and the scroll range plus one viewport.
            const double contentBottom =
                std::max<double>(m_scroll->widget()->height(), bar->maximum() + clip->height());
            if (const auto newTop =
                    TaskDragGeometry::autoscrollTop(top, clip->height(), top + inClip.y(), 0, contentBottom)) {
                // Scroll positions are whole pixels here.
                bar->setValue(int(std::lround(*newTop)));
            }
        }

        // Placed after the scrolling, which moves the content at once, so the rows measured below
        // are already at their new positions.
        const QPointF inWindow = m_window->mapFromGlobal(global);
        m_preview->move(TaskDragGeometry::previewOrigin(inWindow, m_preview->size(), m_window->size()).toPoint());
        m_preview->raise();

        TaskDropRow* nearest = nullptr;
        // Only a strictly smaller distance replaces the best, so on a tie the row found first
        // stays. Without candidates `nearest` remains null and the old hint goes away.
        double best = std::numeric_limits<double>::infinity();
        for (TaskDropRow* row : candidateRows()) {
            // A row cut off by the viewport's edge is measured by the part the user can see, not
            // by its full height.
            const QRect visible = visiblePart(row);
            const QRectF inWindowRect(row->mapTo(m_window, visible.topLeft()), QSizeF(visible.size()));
            const double distance = TaskDragGeometry::rowDistance(inWindowRect, inWindow.y());
            if (distance < best) {
                best = distance;
                nearest = row;
            }
        }
        if (nearest != m_destination) {
            if (m_destination)
                m_destination->hideDropHint();
            m_destination = nearest;
        }
        // Repeated even when the row is the same, because the line's place depends on the list
        // order and the row's height, which may have changed since.
        if (m_destination)
            m_destination->showDropHint();
        return true;
    }

    // Runs again from the destructor after the handle has called it. The flags matter there:
    // override cursors form a stack, and a second restore would take off one that belongs to other
    // code.
    void stop()
    {
        m_timer.cancel();
        if (m_monitoring) {
            qApp->removeEventFilter(this);
            m_monitoring = false;
        }
        clearDestination();
        if (m_preview) {
            m_preview->hide();
            // Hidden first so that it vanishes at once; the deletion itself waits for the event
            // loop.
            m_preview->deleteLater();
            m_preview = nullptr;
        }
        if (m_ownsCursor) {
            QGuiApplication::restoreOverrideCursor();
            m_ownsCursor = false;
        }
    }

protected:
    // Escape ends the drag wherever the keyboard focus is.
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        // The filter sits on the application and sees the events of all its objects, so whatever
        // is not a key press during this handle's drag is let through first.
        if (event->type() != QEvent::KeyPress || !m_source || !m_source->dragInProgress())
            return false;
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        // Ending the drag releases this tracker: nothing of it is touched afterwards.
        const QPointer<TaskDragSourceView> source = m_source;
        source->finishDraggingTask(true);
        return true;
    }

private:
    void clearDestination()
    {
        if (m_destination)
            m_destination->hideDropHint();
        m_destination = nullptr;
    }

    // The visible part in the row's own coordinates, empty when it is scrolled out entirely. A row
    // 40 high whose top lies 15 above the viewport shows 25 pixels, returned as y 15, height 25.
    QRect visiblePart(QWidget* row) const
    {
        QWidget* clip = m_scroll->viewport();
        const QRect inClip(row->mapTo(clip, QPoint(0, 0)), row->size());
        const QRect visible = inClip.intersected(clip->rect());
        return visible.isEmpty() ? QRect() : visible.translated(-inClip.topLeft());
    }

    // The row hosts in the list, depth first; hidden parts of the list hold none.
    std::vector<TaskDropRow*> candidateRows() const
    {
        std::vector<TaskDropRow*> rows;
        const std::function<void(QWidget*)> collect = [&](QWidget* view) {
            // isHidden looks at the widget's own state and not at its ancestors', so the walk also
            // works while the window is not on screen.
            if (view->isHidden())
                return;
            if (auto* row = qobject_cast<TaskDropRow*>(view)) {
                // Rows count only while the coordinator still names this handle's task as the
                // dragged one. The search stops at a row host either way and does not look inside
                // it.
                if (row->app().drag().draggingTaskID() == m_source->taskID() && !visiblePart(row).isEmpty())
                    rows.push_back(row);
                return;
            }
            for (QObject* child : view->children())
                if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow())
                    collect(w);
        };
        if (QWidget* document = m_scroll->widget())
            collect(document);
        return rows;
    }

    // None of these is kept alive by the tracker. A rebuilt list or a closed window may delete
    // them during the drag, and the pointers then read null.
    QPointer<TaskDragSourceView> m_source;
    QPointer<QScrollArea> m_scroll;
    QPointer<QWidget> m_window;
    QPointer<TaskDropRow> m_destination;
    QPointer<TaskReorderPreview> m_preview;
    // Kept in global coordinates, so it stays right when the list scrolls underneath.
    std::optional<QPointF> m_lastGlobal;
    ScheduledWork m_timer;
    bool m_monitoring = false;
    // Also tells update() that the drag began in a visible window; only then does a hidden window
    // end it.
    bool m_ownsCursor = false;
};

// ---- Row host

TaskDropRow::TaskDropRow(const FocusTask& task, int number, AppStore& store, ViewContext& app, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_app(app)
{
    m_host = new TaskRow(task, number, store, app, this);
    m_dropHint = new QWidget(this);
    m_dropHint->setObjectName(QStringLiteral("dropHint"));
    m_dropHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The line has no painting of its own: it is the background filled with the Window colour that
    // applyColorScheme sets.
    m_dropHint->setAutoFillBackground(true);
    m_dropHint->hide();
    m_dropHint->raise();
    applyColorScheme();
    // Needs the row and the hint to exist already, since it updates both.
    setTask(task, number);
    connect(&app.drag(), &TaskDragging::draggingTaskIDChanged, this, [this] {
        if (!m_app.drag().draggingTaskID())
            hideDropHint();
    });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The height follows from how the title wraps, so the layout has to ask for it at each width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

TaskDropRow::~TaskDropRow() = default;

void TaskDropRow::setTask(const FocusTask& task, int number)
{
    m_targetID = task.id;
    const bool resized = m_title != task.title;
    m_title = task.title;
    m_number = number;
    // During a drag the hint belongs to the tracker, and an update of the task must not take it
    // away.
    if (!m_app.drag().draggingTaskID())
        hideDropHint();
    m_host->setTask(task, number);
    // A different title may wrap into another number of lines, so the layout has to ask for the
    // height again.
    if (resized)
        updateGeometry();
}

void TaskDropRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColorScheme();
}

void TaskDropRow::applyColorScheme()
{
    // The drop line stands out from the row: white on a dark scheme, black on a light one.
    const bool dark = DashboardPalette::isDark(palette());
    QPalette palette = m_dropHint->palette();
    palette.setColor(QPalette::Window, dark ? QColor::fromRgbF(1, 1, 1, 0.5) : QColor::fromRgbF(0, 0, 0, 0.5));
    m_dropHint->setPalette(palette);
}

int TaskDropRow::heightForWidth(int width) const
{
    // Rounded up so that the last line is not cut, and never asked for a width below 1.
    return int(std::ceil(TaskTextLayout::height(m_title, std::max(width, 1), m_store.settings().current().showLabels)));
}

QSize TaskDropRow::sizeHint() const
{
    // Before the first layout the width is 0, which would wrap the title absurdly; 400 serves
    // until a real width is known.
    const int width = this->width() > 0 ? this->width() : 400;
    return {width, heightForWidth(width)};
}

void TaskDropRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // There is no layout inside the host: the row fills it, and the hint's width and place are
    // worked out again from the new size.
    m_host->setGeometry(rect());
    positionDropHint();
}

void TaskDropRow::positionDropHint()
{
    const std::optional<QUuid> dragged = m_app.drag().draggingTaskID();
    if (!dragged || m_targetID.isNull())
        return;
    const qsizetype draggedIndex = indexOfTask(m_store, *dragged);
    const qsizetype rowIndex = indexOfTask(m_store, m_targetID);
    if (draggedIndex < 0 || rowIndex < 0)
        return;
    const double y = TaskDragGeometry::dropHintY(draggedIndex, rowIndex, height());
    m_dropHint->setGeometry(0, int(y), width(), 1);
}

void TaskDropRow::showDropHint()
{
    positionDropHint();
    // The dragged task's own row can be the nearest one but shows no line. A drop there passes on
    // the task's own id.
    m_dropHint->setVisible(m_app.drag().draggingTaskID() != m_targetID);
    m_dropHint->raise();
}

void TaskDropRow::hideDropHint()
{
    m_dropHint->hide();
}

// ---- Handle

TaskDragSourceView::TaskDragSourceView(ViewContext& app, QWidget* parent) : QWidget(parent), m_app(app)
{
    // Called by each handle, but a static flag inside registers the factory just once.
    TaskDragSourceAccessible::install();
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(QStringLiteral("Click to start · Drag to reorder"));
    // The coordinator ends drags itself when the panel closes or the app shuts down; the
    // handle then gives back its preview, cursor and timer.
    connect(&app.drag(), &TaskDragging::draggingTaskIDChanged, this, [this] {
        // finishDraggingTask clears m_dragInProgress before it reports the end, so an id change
        // caused by that report does not come back in here.
        if (m_dragInProgress && m_app.drag().draggingTaskID() != m_taskID)
            finishDraggingTask(true);
    });
}

TaskDragSourceView::~TaskDragSourceView()
{
    // A handle that goes away in the middle of a drag does not leave the drag open.
    if (m_dragInProgress) {
        // Released before the callback, so the cursor, the key filter and the hint are given back
        // by the time the end of the drag is reported.
        m_tracking.reset();
        m_dragInProgress = false;
        if (onEndDrag)
            onEndDrag(true);
    }
}

void TaskDragSourceView::setTask(const QUuid& id, const QString& title, std::optional<int> number)
{
    m_taskID = id;
    m_title = title;
    m_number = number;
    setAccessibleName(number ? QStringLiteral("Start task: ") + title : QString());
    update();
}

QWidget* TaskDragSourceView::preview() const
{
    return m_tracking ? m_tracking->preview() : nullptr;
}

TaskDropRow* TaskDragSourceView::destination() const
{
    return m_tracking ? m_tracking->destination() : nullptr;
}

void TaskDragSourceView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Accepts the key even without a callback, so that it does not travel on to the parent widget.
    const auto run = [&](const std::function<void()>& callback) {
        event->accept();
        if (callback)
            callback();
    };
    // While dragging, the handle swallows its keys, so none of them can delete, complete or move a
    // task under the tracker.
    if (m_dragInProgress) {
        event->accept();
        if (key == Qt::Key_Escape)
            finishDraggingTask(true);
        return;
    }
    // Has to come before the plain Return below, which would otherwise take Ctrl+Return as a
    // click.
    if (key == Qt::Key_Return && (modifiers & Qt::ControlModifier))
        return run(onComplete);
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete)
        return run(onDelete);
    if ((key == Qt::Key_Down || key == Qt::Key_Up) && (modifiers & Qt::AltModifier)) {
        event->accept();
        if (onMove)
            onMove(key == Qt::Key_Down ? 1 : -1);
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Space || key == Qt::Key_Enter) {
        event->accept();
        // A key held down is accepted but clicks only once.
        if (!event->isAutoRepeat() && onClick)
            onClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TaskDragSourceView::mousePressEvent(QMouseEvent* event)
{
    // Other buttons are passed on to the parent widget.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    if (m_dragInProgress)
        return;
    // The local position serves the threshold and the click, the global one is where the drag will
    // start.
    m_pressedAt = event->position();
    m_pressedGlobal = event->globalPosition();
    m_crossedDragThreshold = false;
}

void TaskDragSourceView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (m_dragInProgress) {
        if (m_tracking)
            m_tracking->update(event->globalPosition(), true);
        return;
    }
    if (!m_pressedAt || m_crossedDragThreshold)
        return;
    if (!TaskDragGeometry::crossesThreshold(*m_pressedAt, event->position()))
        return;
    // From here on this press can neither click nor try again to start a drag.
    m_crossedDragThreshold = true;
    if (m_taskID.isNull() || !onBeginDrag || !onBeginDrag())
        return;
    // Set before beginDraggingTask, which ends the drag itself when it cannot start;
    // finishDraggingTask does nothing unless a drag is in progress.
    m_dragInProgress = true;
    beginDraggingTask(m_pressedGlobal.value_or(event->globalPosition()));
    // The first update, made at the place of the press, may already have ended the drag, so both
    // are checked again.
    if (m_dragInProgress && m_tracking)
        m_tracking->update(event->globalPosition(), true);
}

void TaskDragSourceView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    if (m_dragInProgress && m_tracking) {
        // Settles the destination at the point of release without scrolling, so the list does not
        // move under the drop. False means that the drag has already been finished and reported.
        if (!m_tracking->update(event->globalPosition(), false))
            return;
        const TaskDropRow* destination = m_tracking->destination();
        // Copied out now, because the row may be deleted by the drop.
        const std::optional<QUuid> target = destination ? std::optional(destination->targetID()) : std::nullopt;
        // Taken out and stopped before the drop changes the list. m_dragInProgress stays set, as
        // finishDraggingTask would otherwise return without reporting the end.
        std::unique_ptr<TaskReorderTracking> tracking = std::move(m_tracking);
        tracking->stop();
        tracking.reset();
        // The drop may rebuild the list and this handle with it: the end of the drag must
        // still reach the coordinator.
        const auto endDrag = onEndDrag;
        QPointer<TaskDragSourceView> self(this);
        if (target && onDrop)
            onDrop(*target);
        if (self) {
            finishDraggingTask(!target);
        } else if (endDrag) {
            endDrag(!target);
        }
        return;
    }
    const bool clicks =
        m_pressedAt && !m_dragInProgress && !m_crossedDragThreshold && QRectF(rect()).contains(event->position());
    // Cleared before the click, whose callback may take this handle away.
    clearPress();
    if (clicks && onClick)
        onClick();
}

void TaskDragSourceView::clearPress()
{
    m_pressedAt.reset();
    m_pressedGlobal.reset();
}

void TaskDragSourceView::beginDraggingTask(QPointF globalPosition)
{
    QWidget* top = window();
    QScrollArea* scroll = nullptr;
    // Finds the innermost scroll area around the handle, which the tracker scrolls and searches
    // for rows.
    for (QWidget* w = parentWidget(); w && !scroll; w = w->parentWidget())
        scroll = qobject_cast<QScrollArea*>(w);
    // onBeginDrag has already agreed to the drag, so giving up here must still report its end.
    if (m_taskID.isNull() || !top || !scroll) {
        finishDraggingTask(true);
        return;
    }
    // Escape must reach the handle.
    setFocus(Qt::OtherFocusReason);
    m_tracking = std::make_unique<TaskReorderTracking>(this, scroll, top, m_app.scheduler());
    m_tracking->update(globalPosition, true);
}

void TaskDragSourceView::finishDraggingTask(bool cancelled)
{
    // Several paths can lead here for one drag; the first ends it and the others do nothing.
    if (!m_dragInProgress)
        return;
    m_dragInProgress = false;
    if (m_tracking) {
        m_tracking->stop();
        m_tracking.reset();
    }
    clearPress();
    // Keeps the rest of this press, its moves and its release, from clicking or dragging again
    // until the next press resets it.
    m_crossedDragThreshold = true;
    // Comes last, so nothing of the handle is read after the callback.
    if (onEndDrag)
        onEndDrag(cancelled);
}

bool TaskDragSourceView::accessibilityPerformPress()
{
    if (!onClick)
        return false;
    onClick();
    return true;
}

void TaskDragSourceView::scrollIntoView()
{
    // Brings the whole row into view, not just the handle, and only in the nearest scroll area.
    QWidget* row = parentWidget() ? parentWidget() : this;
    for (QWidget* w = row->parentWidget(); w; w = w->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            scroll->ensureWidgetVisible(row, 0, 0);
            return;
        }
    }
}

void TaskDragSourceView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    FocusRing::focusIn(*this, *event);
}

void TaskDragSourceView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // Repaints, so that the focus ring goes away with the focus.
    update();
}

void TaskDragSourceView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Only the top 34 pixels count: on a row 60 high the ring starts at 3 and is 28 high.
    if (FocusRing::shows(*this)) {
        // The number's own cell, or the free space beside the title, at the row's text height.
        FocusRing::paint(p, *this, QRectF(0, 3, width(), std::min(height(), 34) - 6));
    }
    if (!m_number)
        return;
    // The numbers end at the same place, a little before the title, so "9." and "10." line up
    // at their full stops and never touch the text. The desktop font's digits are all equally
    // wide; a number too long for the handle gets smaller instead.
    constexpr double gap = 6;
    const QString text = QString::number(*m_number) + QLatin1Char('.');
    QFont font = this->font();
    font.setPixelSize(13);
    // Shrinks from 13 pixels one at a time and stops at 8, even if the text is still too wide.
    while (font.pixelSize() > 8 && QFontMetricsF(font).horizontalAdvance(text) > width() - gap)
        font.setPixelSize(font.pixelSize() - 1);
    p.setFont(font);
    p.setPen(palette().color(QPalette::PlaceholderText));
    const QFontMetricsF metrics(font);
    // In a handle 28 wide, a text of 12 starts at 10 and ends 6 before the edge. One that does not
    // fit starts at 0, so its first digits stay visible.
    const double x = std::max(0.0, width() - gap - metrics.horizontalAdvance(text));
    // Centres the number in the first 34 pixels, beside the title's first line even when the row
    // is taller. drawText takes the baseline, hence the ascent added below.
    const double y = (std::min<double>(height(), 34) - metrics.height()) / 2;
    p.drawText(QPointF(x, y + metrics.ascent()), text);
}

} // namespace velmo

#include "moc_TaskDragView.cpp"
