#pragma once

#include "store/FocusTask.h"

#include <QWidget>

#include <optional>

class QMenu;
class QToolButton;

namespace velmo {

class ViewContext;
class AppStore;
class EditableRowTitle;
class TaskDragSourceView;
class TaskEstimatePopover;

// One active task in the task list: its number, its title edited in place, and the complete,
// pin and time-estimate buttons, with a context menu for the rest. The leading number and
// the free space after the title are drag handles. The complete button shows only while the
// row is hovered, while the button has the focus, or always when action names are shown.
class TaskRow : public QWidget {
    Q_OBJECT

public:
    TaskRow(const FocusTask& task, int number, AppStore& store, ViewContext& app, QWidget* parent = nullptr);
    ~TaskRow() override;

    void setTask(const FocusTask& task, int number);
    const FocusTask& task() const { return m_task; }
    int number() const { return m_number; }

    bool showsCompletion() const;
    bool estimateOpen() const { return m_estimateOpen; }
    // The title of the popover's save button: a pinned task that is not running starts.
    QString estimateSaveTitle() const;

    EditableRowTitle* titleEditor() const { return m_title; }
    TaskDragSourceView* numberHandle() const { return m_numberHandle; }
    TaskDragSourceView* freeHandle() const { return m_freeHandle; }
    QToolButton* completeButton() const { return m_complete; }
    QToolButton* pinButton() const { return m_pin; }
    QToolButton* estimateButton() const { return m_estimate; }
    TaskEstimatePopover* estimatePopover() const { return m_popover; }
    // The context menu, built for the current state; the caller owns it.
    QMenu* makeContextMenu();

protected:
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void installHandle(TaskDragSourceView* handle);
    void refresh();
    void refreshFromStore();
    void layoutRow();
    void toggleEstimate();
    void saveEstimate(std::optional<qint64> minutes);
    void setHovered(bool hovered);

    AppStore& m_store;
    ViewContext& m_app;
    FocusTask m_task;
    int m_number = 1;
    bool m_hovered = false;
    bool m_completionFocused = false;
    bool m_estimateOpen = false;

    TaskDragSourceView* m_numberHandle = nullptr;
    EditableRowTitle* m_title = nullptr;
    TaskDragSourceView* m_freeHandle = nullptr;
    QToolButton* m_complete = nullptr;
    QToolButton* m_pin = nullptr;
    QToolButton* m_estimate = nullptr;
    TaskEstimatePopover* m_popover = nullptr;
};

} // namespace velmo
