#include "TaskListPane.h"

#include "DashboardToolbar.h"
#include "EditableRowTitle.h"
#include "TaskDragView.h"
#include "TaskRow.h"
#include "TaskTextLayout.h"
#include "ui/DashboardControls.h"
#include "ui/FocusRing.h"
#include "ui/ScrollPositionMemory.h"
#include "ui/SymbolView.h"
#include "ui/VelmoAction.h"

#include "store/AppStore.h"
#include "ui/DashboardHost.h"
#include "ui/EditingSessions.h"
#include "ui/Navigation.h"
#include "ui/ViewContext.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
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
    m_memory = new ScrollPositionMemory(store, QStringLiteral("tasks"), m_scroll);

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

    connect(&store, &AppStore::tasksChanged, this, &TaskListPane::syncRows);
    connect(&store, &AppStore::settingsChanged, this, &TaskListPane::syncRows);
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
    const auto visible = TaskListLayout::visibleTasks(m_store.tasks(), m_app->navigation().taskSearch());
    const bool searching = !m_app->navigation().taskSearch().trimmed().isEmpty();
    m_noMatches->setVisible(visible.empty() && searching);
    const double rowWidth = std::max(TaskListLayout::listWidth(width()) - 14, 1.0);
    const bool showLabels = m_store.settings().showLabels;

    // Where the keyboard is, in case its row goes away.
    QWidget* focus = QApplication::focusWidget();
    const std::optional<size_t> focusedIndex = m_rows.indexHolding(focus);
    m_rows.begin();
    for (const auto& entry : visible) {
        const FocusTask& task = *entry.task;
        TaskDropRow* row = m_rows.kept(task.id);
        if (row) {
            row->setTask(task, entry.offset + 1);
        } else {
            row = new TaskDropRow(task, entry.offset + 1, m_store, *m_app, m_list);
            row->hide();
        }
        row->setFixedHeight(int(std::ceil(rowHeight(task.title, rowWidth, showLabels))));
        m_rows.add(task.id, row);
    }
    // Rows of tasks that left the list, or that the search hides. The user may still be inside
    // one (an emptied title's Return, the menu's Delete): the keyboard moves on to the row that
    // takes its place, or to the add field.
    const std::vector<TaskDropRow*>& rows = m_rows.rows();
    if (m_rows.finish(*m_listLayout, focus).focusLeft) {
        const bool keyboard = FocusRing::shows(*focus);
        QWidget* next = m_add;
        if (!rows.empty())
            next = rows[std::min(focusedIndex.value_or(0), rows.size() - 1)]->row()->numberHandle();
        next->setFocus(keyboard ? Qt::TabFocusReason : Qt::OtherFocusReason);
    }

    // The rows go between the search and the add row.
    placeInOrder(*m_listLayout, rows, m_listLayout->indexOf(m_noMatches) + 1);
    for (TaskDropRow* row : rows)
        row->show();
    orderTabs();
    relayout();
    // A list made afresh returns to its remembered scroll offset; rows updated in place keep
    // wherever the user scrolled to.
    if (m_rows.madeAfresh())
        m_memory->scheduleRestore();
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
    double rowHeights = 0;
    const bool showLabels = m_store.settings().showLabels;
    for (const auto& entry : TaskListLayout::visibleTasks(m_store.tasks(), m_app->navigation().taskSearch()))
        rowHeights += rowHeight(entry.task->title, listWidth - 14, showLabels);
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
    if (event->size().width() != event->oldSize().width()) {
        const double rowWidth = std::max(TaskListLayout::listWidth(width()) - 14, 1.0);
        for (TaskDropRow* row : m_rows.rows())
            row->setFixedHeight(row->heightForWidth(int(std::lround(rowWidth))));
    }
    relayout();
}

void TaskListPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    focusTaskInput();
}

void TaskListPane::focusTaskInput()
{
    if (!m_app)
        return;
    if (m_add->hasFocus() && m_app->navigation().selectedSection() != WorkspaceSection::tasks)
        m_add->clearFocus();
    const auto shouldFocus = [this] {
        return m_app && m_app->navigation().selectedSection() == WorkspaceSection::tasks && m_store.tasks().empty()
               && isVisible();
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
        m_store.addTasks({line});
    m_app->navigation().setTaskSearch(QString());
    m_app->navigation().setTaskDraft(QString());
    m_add->setFocus(Qt::OtherFocusReason);
}

} // namespace velmo
