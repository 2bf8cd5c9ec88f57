#pragma once

#include "ui/KeyedRows.h"
#include "workspace/TaskListLayout.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace velmo {

class ViewContext;
class AppStore;
class DashboardToolbar;
class ScrollPositionMemory;
class TaskDropRow;
class VelmoAction;

// The Tasks section: a search field, the numbered list of active tasks, a field that adds
// one task per line, and, while the panel is docked at the notch, the toolbar below the list.
// The pane keeps no model: the texts live in the coordinator, the tasks in the store.
//
// Only the rows in view, a margin around them and the row the user is working in (the keyboard
// focus, a drag) are built; the rest of the list is a height. A row's height is measured when it
// is built and estimated from its title's length before, so a list of any length opens at once.
class TaskListPane : public QWidget {
    Q_OBJECT

public:
    TaskListPane(AppStore& store, ViewContext& app, QWidget* parent = nullptr);

    // The height of one row for a title at a width.
    static double rowHeight(const QString& title, double width, bool showLabels);

    QLineEdit* searchField() const { return m_search; }
    QLineEdit* addField() const { return m_add; }
    VelmoAction* clearSearchButton() const { return m_clearSearch; }
    VelmoAction* addButton() const { return m_addButton; }
    QLabel* noMatchesLabel() const { return m_noMatches; }
    QScrollArea* scrollArea() const { return m_scroll; }
    ScrollPositionMemory* scrollMemory() const { return m_memory; }
    DashboardToolbar* toolbar() const { return m_toolbar; }
    // The rows built, top to bottom: those in view and a margin around them.
    const std::vector<TaskDropRow*>& rows() const { return m_rows.rows(); }
    // The row of a task, while it is built.
    TaskDropRow* rowFor(const QUuid& id) const { return m_rows.rowFor(id); }
    // Scrolls a task of the list into view and hands back its row, built if it was not.
    TaskDropRow* revealTask(const QUuid& id);
    // The widget that holds the rows, as high as all rows of the list together.
    QWidget* rowsArea() const { return m_rowsArea; }
    // The frame of the list with the docked toolbar below it, in the pane's coordinates.
    QRect stackGeometry() const;

    void addTask();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Brings the rows in line with the store and the search, or, while the list is not shown,
    // marks it out of date: a hidden list builds no rows, and is brought in line when shown.
    void syncRows();
    // Brings the rows in line now. Rows are keyed by task id: a task that stays keeps its row
    // (and whatever the user is doing in it, an edit, a popover, a menu, a drag), which only
    // takes the new texts and its new place; only the rows of tasks that appeared or left are
    // made or dropped.
    void rebuildRows();
    // Heights of every row of the list (measured or estimated) and where each one starts.
    void computeHeights();
    double rowWidth() const;
    // The row's height: measured when `measure` (and kept), else as known or estimated.
    int heightOf(const FocusTask& task, bool measure);
    int estimatedHeight(const QString& title) const;
    // Builds the rows in view and the margin, drops the others, and places them. `refresh`
    // gives the rows that stay their task again (after a change of the store).
    void placeRows(bool refresh);
    void settleLayout();
    void orderTabs();
    void relayout();
    void syncTexts();
    void focusTaskInput();

    AppStore& m_store;
    QPointer<ViewContext> m_app;
    QWidget* m_stack = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QLineEdit* m_search = nullptr;
    VelmoAction* m_clearSearch = nullptr;
    QLabel* m_noMatches = nullptr;
    QWidget* m_addRow = nullptr;
    QLineEdit* m_add = nullptr;
    VelmoAction* m_addButton = nullptr;
    QWidget* m_divider = nullptr;
    DashboardToolbar* m_toolbar = nullptr;
    ScrollPositionMemory* m_memory = nullptr;
    KeyedRows<TaskDropRow> m_rows;
    QWidget* m_rowsArea = nullptr;
    std::vector<TaskListLayout::Entry> m_entries;
    std::vector<int> m_heights;
    std::vector<int> m_tops;
    struct Height {
        QString title;
        int height = 0;
        bool measured = false;
    };
    // Heights measured; an estimate is cheap enough to make again.
    QHash<QUuid, Height> m_knownHeights;
    // What an estimate needs: the width titles wrap in and the title font's figures.
    struct Estimate {
        double width = 1;
        double characterWidth = 0;
        double lineSpacing = 0;
        double lineHeight = 0;
    } m_estimate;
    double m_heightsWidth = -1;
    bool m_heightsShowLabels = false;
    bool m_placing = false;
    // The store or the search changed while the list was hidden: the entries are dropped (they
    // point into the store's list, which the change may have replaced) and nothing is placed
    // until the list is shown again.
    bool m_outOfDate = false;
    // Whether the list has been drawn with its rows: the rows around those in view are built
    // after that.
    bool m_drawn = false;
};

} // namespace velmo
