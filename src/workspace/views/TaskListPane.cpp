#include "TaskListPane.h"

#include "DashboardToolbar.h"
#include "EditableRowTitle.h"
#include "TaskDragView.h"
#include "TaskRow.h"
#include "TaskTextLayout.h"
#include "common/LaunchMarker.h"
#include "ui/DashboardControls.h"
#include "ui/FocusRing.h"
#include "ui/LazyRowList.h"
#include "ui/ScrollPositionMemory.h"
#include "ui/SymbolView.h"
#include "ui/VelmoAction.h"

#include "store/AppStore.h"
#include "ui/DashboardHost.h"
#include "ui/EditingSessions.h"
#include "ui/Navigation.h"
#include "ui/TaskDragging.h"
#include "ui/ViewContext.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

namespace velmo {

namespace {

// A symbol in the secondary colour, centred in a 26-point column; `size` matches the font the
// row's text uses.
SymbolView* secondarySymbol(const QString& symbol, int size, QWidget* parent)
{
    auto* view = new SymbolView(symbol, size, parent);
    view->setColorRole(QPalette::PlaceholderText);
    view->setFixedWidth(26);
    return view;
}

// Transparent space below the list whose click ends in-place edits. It is no control for
// assistive tools: nothing to press there, only a place to click away from a title.
class ListFiller : public QWidget {
public:
    ListFiller(QWidget* parent, std::function<void()> clicked) : QWidget(parent), m_clicked(std::move(clicked))
    {
        setFixedHeight(14);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_clicked)
            m_clicked();
    }

private:
    std::function<void()> m_clicked;
};

// The thin line between the docked list and its toolbar.
class ListDivider : public QWidget {
public:
    explicit ListDivider(QWidget* parent) : QWidget(parent) { setFixedSize(220, 1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(0.12);
        painter.fillRect(rect(), line);
    }
};

} // namespace

double TaskListPane::rowHeight(const QString& title, double width, bool showLabels)
{
    return TaskTextLayout::height(title, width, showLabels);
}

TaskListPane::TaskListPane(AppStore& store, ViewContext& app, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_app(&app)
{
    setObjectName(QStringLiteral("taskListPane"));
    m_stack = new QWidget(this);
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("taskList"));
    m_list->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 14, 0);
    m_listLayout->setSpacing(0);

    // Search row.
    auto* searchRow = new QWidget(m_list);
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(0, 0, 0, 12);
    searchLayout->setSpacing(0);
    searchRow->setFixedHeight(38 + 12);
    searchLayout->addWidget(secondarySymbol(QStringLiteral("magnifyingglass"), 16, searchRow));
    m_search =
        DashboardControls::plainField(QStringLiteral("Search tasks"), QStringLiteral("Search tasks"), 14, searchRow);
    searchLayout->addWidget(m_search, 1);
    m_clearSearch = new VelmoAction(
        QStringLiteral("xmark.circle.fill"), QStringLiteral("Clear task search"), false, std::nullopt, false,
        [this] {
            if (m_app)
                m_app->navigation().setTaskSearch(QString());
        },
        searchRow);
    searchLayout->addWidget(m_clearSearch);
    m_listLayout->addWidget(searchRow);

    m_noMatches = new QLabel(QStringLiteral("No matching tasks"), m_list);
    QFont small = m_noMatches->font();
    small.setPixelSize(13);
    m_noMatches->setFont(small);
    m_noMatches->setForegroundRole(QPalette::PlaceholderText);
    m_noMatches->setContentsMargins(26, 12, 0, 12);
    m_noMatches->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_listLayout->addWidget(m_noMatches);

    // The rows sit at their own places in this area, which is as high as the whole list.
    m_rowsArea = new QWidget(m_list);
    m_rowsArea->setObjectName(QStringLiteral("taskRows"));
    m_rowsArea->setFixedHeight(0);
    m_rowsArea->installEventFilter(this);
    m_listLayout->addWidget(m_rowsArea);

    // Add row.
    m_addRow = new QWidget(m_list);
    auto* addLayout = new QHBoxLayout(m_addRow);
    addLayout->setContentsMargins(0, 6, 0, 0);
    addLayout->setSpacing(0);
    // 44 points with its top padding, so the list's content is exactly the base height plus
    // its rows and a list that fits shows no scroll bar.
    m_addRow->setMinimumHeight(44);
    addLayout->addWidget(secondarySymbol(QStringLiteral("plus"), 15, m_addRow));
    m_add = DashboardControls::plainField(QStringLiteral("Add a task"), QStringLiteral("New task"),
                                          TaskTextLayout::fontSize, m_addRow);
    addLayout->addWidget(m_add, 1);
    m_addButton = new VelmoAction(
        QStringLiteral("return"), QStringLiteral("Add task"), false, std::nullopt, false, [this] { addTask(); },
        m_addRow);
    addLayout->addWidget(m_addButton);
    m_listLayout->addWidget(m_addRow);

    auto* filler = new ListFiller(m_list, [this] {
        if (m_app)
            m_app->editing().flushEditing();
    });
    m_listLayout->addWidget(filler);
    m_listLayout->addStretch(1);

    m_scroll = DashboardControls::listScrollArea(m_list, m_stack);
    // It takes the focus for Page Up, Page Down, Home and End: a screen reader names it.
    m_scroll->setAccessibleName(QStringLiteral("Task list"));
    m_memory = new ScrollPositionMemory(store, QStringLiteral("tasks"), m_scroll);
    m_scroll->viewport()->installEventFilter(this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeRows(false); });

    m_divider = new ListDivider(m_stack);
    m_toolbar = new DashboardToolbar(store, app, m_stack);

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_app && text != m_app->navigation().taskSearch())
            m_app->navigation().setTaskSearch(text);
    });
    connect(m_add, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_app && text != m_app->navigation().taskDraft())
            m_app->navigation().setTaskDraft(text);
    });
    connect(m_add, &QLineEdit::returnPressed, this, &TaskListPane::addTask);

    connect(&store.tasks(), &TaskStore::changed, this, &TaskListPane::syncRows);
    connect(&store.settings(), &SettingsStore::changed, this, &TaskListPane::syncRows);
    connect(&app.navigation(), &Navigation::taskSearchChanged, this, [this] {
        syncTexts();
        syncRows();
    });
    connect(&app.navigation(), &Navigation::taskDraftChanged, this, &TaskListPane::syncTexts);
    connect(&app.host(), &DashboardHost::notchInsetChanged, this, &TaskListPane::relayout);
    connect(&app.navigation(), &Navigation::selectedSectionChanged, this, &TaskListPane::focusTaskInput);

    syncTexts();
    syncRows();
}

void TaskListPane::syncTexts()
{
    if (!m_app)
        return;
    const QString search = m_app->navigation().taskSearch();
    if (m_search->text() != search)
        m_search->setText(search);
    const QString draft = m_app->navigation().taskDraft();
    if (m_add->text() != draft)
        m_add->setText(draft);
    m_clearSearch->setVisible(!search.isEmpty());
    m_addButton->setEnabled(!draft.trimmed().isEmpty());
}

void TaskListPane::syncRows()
{
    if (!m_app)
        return;
    if (!isVisible()) {
        // A replaced workspace of twenty thousand tasks arriving while another page shows
        // would otherwise build the rows of a list nobody sees, on the main thread.
        m_entries.clear();
        m_outOfDate = true;
        return;
    }
    rebuildRows();
}

void TaskListPane::rebuildRows()
{
    if (!m_app)
        return;
    m_outOfDate = false;
    m_entries = TaskListLayout::visibleTasks(m_store.tasks().list(), m_app->navigation().taskSearch());
    const bool searching = !m_app->navigation().taskSearch().trimmed().isEmpty();
    m_noMatches->setVisible(m_entries.empty() && searching);
    computeHeights();
    placeRows(true);
    relayout();
    // A list made afresh returns to its remembered scroll offset; rows updated in place keep
    // wherever the user scrolled to.
    if (m_rows.madeAfresh())
        m_memory->scheduleRestore();
}

double TaskListPane::rowWidth() const
{
    return std::max(TaskListLayout::listWidth(width()) - 14, 1.0);
}

int TaskListPane::heightOf(const FocusTask& task, bool measure)
{
    const auto known = m_knownHeights.constFind(task.id);
    if (known != m_knownHeights.cend() && (known->measured || !measure) && known->title == task.title)
        return known->height;
    if (!measure)
        return estimatedHeight(task.title);
    const int height = int(std::ceil(rowHeight(task.title, rowWidth(), m_store.settings().current().showLabels)));
    m_knownHeights.insert(task.id, Height{task.title, height, true});
    return height;
}

int TaskListPane::estimatedHeight(const QString& title) const
{
    // Shaping sixty thousand long titles would hold up the first paint: a row not yet built
    // takes the height its title's length suggests, and its measured one once it is built.
    const double lines = std::max(1.0, std::ceil(double(title.size()) * m_estimate.characterWidth / m_estimate.width));
    return int(std::ceil(TaskTextLayout::rowHeight(std::max(lines * m_estimate.lineSpacing, m_estimate.lineHeight))));
}

void TaskListPane::computeHeights()
{
    const bool showLabels = m_store.settings().current().showLabels;
    if (rowWidth() != m_heightsWidth || showLabels != m_heightsShowLabels) {
        m_knownHeights.clear();
        m_heightsWidth = rowWidth();
        m_heightsShowLabels = showLabels;
        // The font's figures once for the whole list, not once a row.
        static const QFontMetricsF metrics(TaskTextLayout::font());
        m_estimate = {TaskTextLayout::textWidth(m_heightsWidth, showLabels), metrics.averageCharWidth(),
                      metrics.lineSpacing(), metrics.height()};
    }
    // Heights of tasks that left the list are forgotten once they outnumber the list.
    if (m_knownHeights.size() > 2 * qsizetype(m_entries.size()) + 64) {
        QHash<QUuid, Height> kept;
        kept.reserve(qsizetype(m_entries.size()));
        for (const auto& entry : m_entries)
            if (const auto known = m_knownHeights.constFind(entry.task->id); known != m_knownHeights.cend())
                kept.insert(entry.task->id, *known);
        m_knownHeights = std::move(kept);
    }
    m_heights.resize(m_entries.size());
    m_tops.resize(m_entries.size() + 1);
    m_tops[0] = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        m_heights[i] = heightOf(*m_entries[i].task, false);
        m_tops[i + 1] = m_tops[i] + m_heights[i];
    }
    m_rowsArea->setFixedHeight(std::min(m_tops.back(), QWIDGETSIZE_MAX / 2));
}

void TaskListPane::placeRows(bool refresh)
{
    if (!m_app || m_placing || m_outOfDate)
        return;
    m_placing = true;
    const size_t count = m_entries.size();
    QScrollBar* bar = m_scroll->verticalScrollBar();
    const int viewTop = bar->value() - m_rowsArea->y();
    // Until the list has been drawn once, only the rows that can be on screen (the view is
    // laid out after the pane, so as many as the pane's height holds): the margin around
    // them follows the first frame.
    const int viewHeight = m_scroll->viewport()->height();
    const RowsInView inView = m_drawn ? RowsInView::of(m_tops, viewTop, viewHeight)
                                      : RowsInView::between(m_tops, viewTop, viewTop + std::max(viewHeight, height()));

    // Where the keyboard is and what is dragged: their rows stay built wherever they are.
    QWidget* focus = QApplication::focusWidget();
    const std::optional<size_t> focusedIndex = m_rows.indexHolding(focus);
    QSet<QUuid> held;
    // A popover or a menu of a row is a window of its own, still the row's.
    for (QWidget* w : {focus, QApplication::activePopupWidget()})
        for (; w; w = w->parentWidget())
            if (auto* row = qobject_cast<TaskDropRow*>(w); row && row->parentWidget() == m_rowsArea) {
                held.insert(row->targetID());
                break;
            }
    if (const std::optional<QUuid> dragged = m_app->drag().draggingTaskID())
        held.insert(*dragged);

    std::vector<size_t> wanted;
    if (!inView.empty) {
        const size_t end = held.isEmpty() ? inView.last + 1 : count;
        for (size_t i = held.isEmpty() ? inView.first : 0; i < end; ++i)
            if (inView.contains(i) || held.contains(m_entries[i].task->id))
                wanted.push_back(i);
    }

    // The first row in view keeps its place on screen while rows above it get measured.
    const bool anchored = count > 0 && viewTop > 0;
    const size_t anchor = anchored ? RowsInView::rowAt(m_tops, viewTop) : 0;
    const int anchorOffset = anchored ? viewTop - m_tops[anchor] : 0;

    m_rows.begin();
    size_t firstChanged = count;
    for (size_t i : wanted) {
        const auto& entry = m_entries[i];
        const FocusTask& task = *entry.task;
        TaskDropRow* row = m_rows.kept(task.id);
        if (!row) {
            row = new TaskDropRow(task, entry.offset + 1, m_store, *m_app, m_rowsArea);
            row->hide();
        } else if (refresh) {
            row->setTask(task, entry.offset + 1);
        }
        const int height = heightOf(task, true);
        if (height != m_heights[i]) {
            m_heights[i] = height;
            firstChanged = std::min(firstChanged, i);
        }
        m_rows.add(task.id, row);
    }
    // Rows of tasks that left the list, or that the search hides. The user may still be inside
    // one (an emptied title's Return, the menu's Delete): the keyboard moves on to the row that
    // takes its place, or to the add field.
    const KeyedRows<TaskDropRow>::Finished finished = m_rows.finish(focus);
    const std::vector<TaskDropRow*>& rows = m_rows.rows();
    if (finished.focusLeft) {
        const bool keyboard = FocusRing::shows(*focus);
        QWidget* next = m_add;
        if (!rows.empty())
            next = rows[std::min(focusedIndex.value_or(0), rows.size() - 1)]->row()->numberHandle();
        next->setFocus(keyboard ? Qt::TabFocusReason : Qt::OtherFocusReason);
    }
    if (firstChanged < count) {
        for (size_t i = firstChanged; i < count; ++i)
            m_tops[i + 1] = m_tops[i] + m_heights[i];
        m_rowsArea->setFixedHeight(std::min(m_tops.back(), QWIDGETSIZE_MAX / 2));
    }

    const int width = m_rowsArea->width();
    for (size_t k = 0; k < rows.size(); ++k) {
        const size_t i = wanted[k];
        rows[k]->setGeometry(0, m_tops[i], width, m_heights[i]);
    }
    // Assistive tools list a widget's children in the order they were made: raising each row in
    // turn makes that the order on screen, a row put back by Undo included.
    if (finished.orderChanged)
        for (TaskDropRow* row : rows)
            row->raise();
    for (TaskDropRow* row : rows)
        row->show();
    orderTabs();
    m_placing = false;

    if (anchored && firstChanged < anchor) {
        const int moved = m_tops[anchor] + anchorOffset - viewTop;
        if (moved != 0) {
            settleLayout();
            bar->setValue(bar->value() + moved);
        }
    }
}

void TaskListPane::settleLayout()
{
    // The list's new height reaches the scroll bar now, not on the next turn of the loop.
    QCoreApplication::sendPostedEvents(m_list, QEvent::LayoutRequest);
}

TaskDropRow* TaskListPane::revealTask(const QUuid& id)
{
    if (m_outOfDate)
        rebuildRows();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].task->id != id)
            continue;
        // Measured rows above may still move it: place, then look again.
        for (int pass = 0; pass < 3; ++pass) {
            settleLayout();
            const int top = m_rowsArea->y() + m_tops[i];
            QScrollBar* bar = m_scroll->verticalScrollBar();
            const int view = m_scroll->viewport()->height();
            if (top < bar->value())
                bar->setValue(top);
            else if (top + m_heights[i] > bar->value() + view)
                bar->setValue(std::min(top, top + m_heights[i] - view));
            placeRows(false);
        }
        return rowFor(id);
    }
    return nullptr;
}

void TaskListPane::orderTabs()
{
    // Tab follows the screen: the search, the rows top to bottom, then the add field.
    QWidget* previous = m_clearSearch;
    QWidget::setTabOrder(m_search, m_clearSearch);
    for (TaskDropRow* row : m_rows.rows()) {
        TaskRow* r = row->row();
        for (QWidget* control : {static_cast<QWidget*>(r->numberHandle()), static_cast<QWidget*>(r->titleEditor()),
                                 static_cast<QWidget*>(r->completeButton()), static_cast<QWidget*>(r->pinButton()),
                                 static_cast<QWidget*>(r->estimateButton())}) {
            QWidget::setTabOrder(previous, control);
            previous = control;
        }
    }
    QWidget::setTabOrder(previous, m_add);
    QWidget::setTabOrder(m_add, m_addButton);
}

QRect TaskListPane::stackGeometry() const
{
    return m_stack->geometry();
}

void TaskListPane::relayout()
{
    if (!m_app)
        return;
    const double W = width(), H = height();
    const bool docked = m_app->host().notchInset() > 0;
    const double listWidth = TaskListLayout::listWidth(W);
    const double rowHeights = m_tops.empty() ? 0 : m_tops.back();
    const double listHeight = TaskListLayout::listHeight(H, docked, rowHeights);
    const double top = TaskListLayout::topPadding(H);
    const int lw = int(std::lround(listWidth));
    const int lh = int(std::lround(listHeight));
    int stackHeight = lh;
    m_scroll->setGeometry(0, 0, lw, lh);
    m_divider->setVisible(docked);
    m_toolbar->setVisible(docked);
    if (docked) {
        m_divider->move((lw - m_divider->width()) / 2, lh + 14);
        const int toolbarHeight = m_toolbar->sizeHint().height();
        m_toolbar->setGeometry(0, lh + 14 + 1 + 7, lw, toolbarHeight);
        stackHeight = lh + 14 + 1 + 7 + toolbarHeight;
    }
    m_stack->setGeometry(int(std::lround((W - listWidth) / 2)), int(std::lround(top)), lw, stackHeight);
}

void TaskListPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Titles wrap to the list's width: a new width can change every row's height.
    if (event->size().width() != event->oldSize().width() && !m_outOfDate) {
        computeHeights();
        placeRows(false);
    }
    relayout();
}

bool TaskListPane::eventFilter(QObject* watched, QEvent* event)
{
    // A new width of the rows, a new place of the list or a new height of the view changes
    // which rows are in view.
    const bool area = watched == m_rowsArea && (event->type() == QEvent::Resize || event->type() == QEvent::Move);
    const bool view = m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize;
    if (area || view)
        QTimer::singleShot(0, this, [this] { placeRows(false); });
    return QWidget::eventFilter(watched, event);
}

void TaskListPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_outOfDate)
        rebuildRows();
    focusTaskInput();
}

void TaskListPane::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (m_drawn || (m_rows.rows().empty() && !m_entries.empty()))
        return;
    m_drawn = true;
    // For the launch benchmark: the first frame that shows the list's rows (or a list with
    // none) is on screen once this pass of painting has been flushed to the window.
    static bool marked = false;
    if (!marked && LaunchMarker::enabled()) {
        marked = true;
        QTimer::singleShot(0, [] { LaunchMarker::write("painted"); });
    }
    QTimer::singleShot(0, this, [this] { placeRows(false); });
}

void TaskListPane::focusTaskInput()
{
    if (!m_app)
        return;
    if (m_add->hasFocus() && m_app->navigation().selectedSection() != WorkspaceSection::tasks)
        m_add->clearFocus();
    const auto shouldFocus = [this] {
        return m_app && m_app->navigation().selectedSection() == WorkspaceSection::tasks
               && m_store.tasks().list().empty() && isVisible();
    };
    if (!shouldFocus())
        return;
    QTimer::singleShot(0, this, [this, shouldFocus] {
        if (shouldFocus())
            m_add->setFocus(Qt::OtherFocusReason);
    });
}

void TaskListPane::addTask()
{
    if (!m_app)
        return;
    m_app->editing().flushEditing();
    const QStringList lines = TaskListLayout::draftLines(m_app->navigation().taskDraft());
    if (lines.isEmpty())
        return;
    for (const QString& line : lines)
        m_store.tasks().add({line});
    m_app->navigation().setTaskSearch(QString());
    m_app->navigation().setTaskDraft(QString());
    m_add->setFocus(Qt::OtherFocusReason);
}

} // namespace velmo

#include "moc_TaskListPane.cpp"
