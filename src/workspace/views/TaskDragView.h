#pragma once

#include "store/FocusTask.h"

#include <QPointF>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;

namespace velmo {

class ViewContext;
class AppStore;
class TaskReorderTracking;
class TaskRow;

// The host of one task row in the task list. Besides the row it draws the one-point line that
// shows where a dragged task would land: along the bottom edge when the task comes from above,
// along the top edge when it comes from below, none on the dragged task's own row.
class TaskDropRow : public QWidget {
    Q_OBJECT

public:
    TaskDropRow(const FocusTask& task, int number, AppStore& store, ViewContext& app, QWidget* parent = nullptr);
    ~TaskDropRow() override;

    // The task shown and its one-based position in the full active list.
    void setTask(const FocusTask& task, int number);

    TaskRow* row() const { return m_host; }
    QUuid targetID() const { return m_targetID; }
    QString title() const { return m_title; }
    int number() const { return m_number; }
    ViewContext& app() const { return m_app; }
    void showDropHint();
    void hideDropHint();
    QWidget* dropHint() const { return m_dropHint; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void positionDropHint();
    void applyColorScheme();

    AppStore& m_store;
    ViewContext& m_app;
    TaskRow* m_host = nullptr;
    QWidget* m_dropHint = nullptr;
    QUuid m_targetID;
    QString m_title;
    int m_number = 0;
};

// A drag handle of a task row. A click starts the task; keys typed while it has the focus
// complete, delete, move or start it; a drag of at least 5 points picks the task up, and
// releasing it over the list drops it on the nearest row.
//
// A handle is idle, pressed (a press not yet moved 5 points: a release inside clicks), spent
// (moved 5 points but no drag started: the release only clears the press) or dragging.
class TaskDragSourceView : public QWidget {
    Q_OBJECT

public:
    explicit TaskDragSourceView(ViewContext& app, QWidget* parent = nullptr);
    ~TaskDragSourceView() override;

    // The task and, for the handle at the row's leading edge, its number.
    void setTask(const QUuid& id, const QString& title, std::optional<int> number);
    QUuid taskID() const { return m_taskID; }
    QString title() const { return m_title; }
    std::optional<int> number() const { return m_number; }

    std::function<void()> onClick;
    std::function<void(int offset)> onMove;
    std::function<void()> onComplete;
    std::function<void()> onDelete;
    std::function<bool()> onBeginDrag;
    std::function<void(bool cancelled)> onEndDrag;
    std::function<void(const QUuid& target)> onDrop;

    bool dragInProgress() const { return m_dragInProgress; }
    // The floating title that follows the pointer during a drag.
    QWidget* preview() const;
    // The row the task would be dropped on.
    TaskDropRow* destination() const;

    void finishDraggingTask(bool cancelled);
    // What a screen reader's press does: the click's action. False when there is none.
    bool accessibilityPerformPress();
    // Scrolls the list so that this handle's row is in view.
    void scrollIntoView();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class TaskReorderTracking;
    void beginDraggingTask(QPointF globalPosition);
    void clearPress();

    ViewContext& m_app;
    QUuid m_taskID;
    QString m_title;
    std::optional<int> m_number;
    std::unique_ptr<TaskReorderTracking> m_tracking;
    std::optional<QPointF> m_pressedAt;
    std::optional<QPointF> m_pressedGlobal;
    bool m_crossedDragThreshold = false;
    bool m_dragInProgress = false;
};

} // namespace velmo
