/*
 * Shows the searchable task list with its add field and, when docked, a divider and toolbar below.
 * Typed text goes to the coordinator first, and its change signals bring it back through
 * syncTexts, so fields and coordinator agree. Changes to tasks, settings or search rebuild all
 * rows, and each rebuild ends in relayout, which sizes the scroll area and centres the stack.
 * Width changes only remeasure the rows there are.
 */
#include "TaskListPane.h"

#include "DashboardToolbar.h"
#include "ScrollPositionMemory.h"
#include "SymbolView.h"
#include "TaskDragView.h"
#include "TaskTextLayout.h"
#include "VelmoAction.h"

#include "app/AppCoordinator.h"
#include "store/AppStore.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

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

QLineEdit* plainField(const QString& placeholder, const QString& accessibleName, double pointSize, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setFrame(false);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(accessibleName);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QFont f = field->font();
    f.setPointSizeF(pointSize);
    field->setFont(f);
    // Plain: the field shows the dashboard's backdrop behind its text.
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
    field->setBackgroundRole(QPalette::Window);
    field->setAutoFillBackground(false);
    return field;
}

// Transparent, clickable, out of the accessibility tree: ends in-place edits below the list.
class ListFiller : public QAbstractButton {
public:
    explicit ListFiller(QWidget* parent) : QAbstractButton(parent)
    {
        setFixedHeight(14);
        // A click here takes no focus by itself; the clicked handler ends the edit through
        // flushEditing.
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent*) override {}
};

// The thin line between the docked list and its toolbar.
class ListDivider : public QWidget {
public:
    explicit ListDivider(QWidget* parent) : QWidget(parent) { setFixedSize(220, 1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Read at each paint, so the line follows a palette change.
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(0.12);
        painter.fillRect(rect(), line);
    }
};

} // namespace

// `width` is the row's own width: the list's width less the 14 of its right margin.
double TaskListPane::rowHeight(const QString& title, double width, bool showLabels)
{
    return TaskTextLayout::height(title, width, showLabels);
}

// Builds every widget before connecting signals, since the handlers use nearly all of them. The
// two calls at the end load the present state, as the signals tell only of later changes.
TaskListPane::TaskListPane(AppStore& store, AppCoordinator& app, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_app(&app)
{
    setObjectName(QStringLiteral("taskListPane"));
    m_stack = new QWidget(this);
    m_scroll = new QScrollArea(m_stack);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);

    // Made without a parent; setWidget below hands it to the scroll area, which then owns it.
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("taskList"));
    m_list->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_list);
    // The right margin keeps rows clear of the scroll bar, which VelmoStyle lays over the content,
    // 8 wide. The row widths in rebuildRows, relayout and resizeEvent subtract the same 14.
    m_listLayout->setContentsMargins(0, 0, 14, 0);
    m_listLayout->setSpacing(0);

    // Search row.
    auto* searchRow = new QWidget(m_list);
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(0, 0, 0, 12);
    searchLayout->setSpacing(0);
    // These 50 are part of TaskListLayout::baseContentHeight.
    searchRow->setFixedHeight(38 + 12);
    searchLayout->addWidget(secondarySymbol(QStringLiteral("magnifyingglass"), 16, searchRow));
    m_search = plainField(QStringLiteral("Search tasks"), QStringLiteral("Search tasks"), 14, searchRow);
    searchLayout->addWidget(m_search, 1);
    m_clearSearch = new VelmoAction(QStringLiteral("xmark.circle.fill"), QStringLiteral("Clear task search"), false,
                                    std::nullopt, false, [this] {
                                        if (m_app)
                                            m_app->setTaskSearch(QString());
                                    },
                                    searchRow);
    searchLayout->addWidget(m_clearSearch);
    m_listLayout->addWidget(searchRow);

    m_noMatches = new QLabel(QStringLiteral("No matching tasks"), m_list);
    QFont small = m_noMatches->font();
    small.setPointSizeF(13);
    m_noMatches->setFont(small);
    m_noMatches->setForegroundRole(QPalette::PlaceholderText);
    // The left margin of 26 equals the symbol column, so the note starts level with the search
    // text.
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
    m_add = plainField(QStringLiteral("Add a task"), QStringLiteral("New task"), 17, m_addRow);
    addLayout->addWidget(m_add, 1);
    m_addButton = new VelmoAction(QStringLiteral("return"), QStringLiteral("Add task"), false, std::nullopt, false,
                                  [this] { addTask(); }, m_addRow);
    addLayout->addWidget(m_addButton);
    m_listLayout->addWidget(m_addRow);

    auto* filler = new ListFiller(m_list);
    connect(filler, &QAbstractButton::clicked, this, [this] {
        if (m_app)
            m_app->flushEditing();
    });
    m_listLayout->addWidget(filler);
    // Takes up the spare height when the viewport is taller than the content, so the rows stay
    // together at the top.
    m_listLayout->addStretch(1);

    m_scroll->setWidget(m_list);
    // The scroll area paints its content by default; the list shows the dashboard's backdrop.
    m_list->setAutoFillBackground(false);
    m_memory = new ScrollPositionMemory(store, QStringLiteral("tasks"), m_scroll);

    m_divider = new ListDivider(m_stack);
    m_toolbar = new DashboardToolbar(store, app, m_stack);

    // textEdited fires for the user's typing only, so the setText calls in syncTexts do not come
    // back here as new input.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_app)
            m_app->setTaskSearch(text);
    });
    connect(m_add, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_app)
            m_app->setTaskDraft(text);
    });
    connect(m_add, &QLineEdit::returnPressed, this, &TaskListPane::addTask);

    connect(&store, &AppStore::tasksChanged, this, &TaskListPane::rebuildRows);
    // The showLabels setting changes row heights, so settings rebuild the rows too.
    connect(&store, &AppStore::settingsChanged, this, &TaskListPane::rebuildRows);
    connect(&app, &AppCoordinator::taskSearchChanged, this, [this] {
        syncTexts();
        rebuildRows();
    });
    connect(&app, &AppCoordinator::taskDraftChanged, this, &TaskListPane::syncTexts);
    // The inset decides whether the list is docked; the rows themselves stay as they are.
    connect(&app, &AppCoordinator::notchInsetChanged, this, &TaskListPane::relayout);
    connect(&app, &AppCoordinator::selectedSectionChanged, this, &TaskListPane::focusTaskInput);

    syncTexts();
    rebuildRows();
}

void TaskListPane::syncTexts()
{
    if (!m_app)
        return;
    // After the user's own typing the texts already match. Setting them again would throw the
    // cursor to the end of the field.
    const QString search = m_app->taskSearch();
    if (m_search->text() != search)
        m_search->setText(search);
    const QString draft = m_app->taskDraft();
    if (m_add->text() != draft)
        m_add->setText(draft);
    // A search of spaces alone filters nothing but still shows the clear button, as the field is
    // not empty.
    m_clearSearch->setVisible(!search.isEmpty());
    m_addButton->setEnabled(!draft.trimmed().isEmpty());
}

void TaskListPane::rebuildRows()
{
    if (!m_app)
        return;
    for (QWidget* row : m_rows)
        delete row;
    m_rows.clear();
    const auto visible = TaskListLayout::visibleTasks(m_store.tasks(), m_app->taskSearch());
    const bool searching = !m_app->taskSearch().trimmed().isEmpty();
    // An empty list without a query shows no note, because nothing was searched for.
    m_noMatches->setVisible(visible.empty() && searching);
    const double rowWidth = std::max(TaskListLayout::listWidth(width()) - 14, 1.0);
    const bool showLabels = m_store.settings().showLabels;
    // Rows go in just above the add row. The old rows must have left the layout before this index
    // is read, or the new ones would land too low.
    int index = m_listLayout->indexOf(m_addRow);
    for (const auto& entry : visible) {
        // The number comes from the whole list: a task at offset 4 is number 5 even when it is the
        // only match.
        auto* row = new TaskDropRow(*entry.task, int(entry.offset) + 1, m_store, *m_app, m_list);
        // Rounded up so that a fractional text height is not cut off.
        row->setFixedHeight(int(std::ceil(rowHeight(entry.task->title, rowWidth, showLabels))));
        m_listLayout->insertWidget(index++, row);
        m_rows.push_back(row);
    }
    relayout();
    // Comes last, once the new rows and geometry are in place.
    m_memory->scheduleRestore();
}

// In the pane's coordinates, as relayout last set it.
QRect TaskListPane::stackGeometry() const
{
    return m_stack->geometry();
}

// Measures the visible tasks afresh and places everything inside the stack, then the stack inside
// the pane. For a docked pane 800 by 740 with rows 300 high in total, the list is 744 by 408, the
// divider sits at 422, the toolbar at 430, and the stack at x 28, y 34.
void TaskListPane::relayout()
{
    if (!m_app)
        return;
    const double W = width(), H = height();
    const bool docked = m_app->notchInset() > 0;
    const double listWidth = TaskListLayout::listWidth(W);
    double rowHeights = 0;
    const bool showLabels = m_store.settings().showLabels;
    for (const auto& entry : TaskListLayout::visibleTasks(m_store.tasks(), m_app->taskSearch()))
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
    // The stack must cover the toolbar as well, since a child is clipped to its parent's
    // rectangle.
    m_stack->setGeometry(int(std::lround((W - listWidth) / 2)), int(std::lround(top)), lw, stackHeight);
}

void TaskListPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Titles wrap to the list's width: a new width can change every row's height.
    if (event->size().width() != event->oldSize().width()) {
        // The existing rows are resized rather than rebuilt, so the same widgets live on while the
        // window is dragged wider or narrower. The lower bound of 1 matters in a very narrow pane,
        // where subtracting the margin would go below zero.
        const double rowWidth = std::max(TaskListLayout::listWidth(width()) - 14, 1.0);
        for (QWidget* row : m_rows)
            row->setFixedHeight(row->heightForWidth(int(std::lround(rowWidth))));
    }
    relayout();
}

void TaskListPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    focusTaskInput();
}

// Gives up the add field's focus when another section is selected, and takes it when the tasks
// section is selected, visible and has no tasks. With tasks in the list the focus stays where it
// is.
void TaskListPane::focusTaskInput()
{
    if (!m_app)
        return;
    if (m_add->hasFocus() && m_app->selectedSection() != WorkspaceSection::tasks)
        m_add->clearFocus();
    const auto shouldFocus = [this] {
        return m_app && m_app->selectedSection() == WorkspaceSection::tasks && m_store.tasks().empty()
            && isVisible();
    };
    if (!shouldFocus())
        return;
    // Waits for the event loop to come round and then tests again, because the section, the tasks
    // or the visibility may have changed by then. With `this` as context, the call is dropped if
    // the pane is destroyed first.
    QTimer::singleShot(0, this, [this, shouldFocus] {
        if (shouldFocus())
            m_add->setFocus(Qt::OtherFocusReason);
    });
}

// Runs for both the Return key and the add button. The draft is read after the flush, and a blank
// one returns early, leaving search and draft untouched.
void TaskListPane::addTask()
{
    if (!m_app)
        return;
    m_app->flushEditing();
    const QStringList lines = TaskListLayout::draftLines(m_app->taskDraft());
    if (lines.isEmpty())
        return;
    for (const QString& line : lines)
        m_store.addTasks({line});
    // With the search cleared, the new tasks show even if they would not have matched it.
    m_app->setTaskSearch(QString());
    m_app->setTaskDraft(QString());
    // Returns to the field after a click on the button too, ready for the next task.
    m_add->setFocus(Qt::OtherFocusReason);
}

} // namespace velmo
