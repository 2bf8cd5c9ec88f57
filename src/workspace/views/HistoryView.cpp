/*
 * Shows the completed tasks as a searchable, scrolling list in which only the entries in or near
 * the visible part exist as widgets. The search text is kept in Navigation and the tasks in the
 * store's history; a change signal from either one leads to rebuild(), which filters the tasks and
 * stacks estimated heights. placeEntries() then builds the entries in view, measures them and
 * corrects the stack, and runs again on scrolling, resizing and disclosure. Controls don't edit
 * the list directly: they change the store or Navigation, and the signal brings the page up to
 * date. The matches point into the store's list, so they have to be replaced whenever that list
 * changes.
 */
#include "HistoryView.h"

#include "TimeCorrectionButton.h"
#include "ui/DashboardControls.h"
#include "ui/LazyRowList.h"
#include "ui/VelmoAction.h"
#include "workspace/TimeFormatting.h"

#include "store/AppStore.h"
#include "ui/Navigation.h"
#include "ui/ViewContext.h"

#include "ui/ScrollPositionMemory.h"
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <QVBoxLayout>
#include <algorithm>

namespace velmo {

const QString HistoryView::noCompletedTasksText = QStringLiteral("Completed tasks will appear here.");
const QString HistoryView::noMatchesText = QStringLiteral("No matching completed tasks.");

namespace {

// The colour comes from a palette role, not a fixed value, so the label follows when the dashboard
// switches between its dark palette and the desktop's.
QLabel* secondaryLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// A label and its value side by side; the value can be selected and copied.
QWidget* historyLine(const QString& label, const QString& value, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    auto* name = secondaryLabel(label, line);
    // One width for the names lines up the values of successive lines in a column; the closing
    // stretch keeps a short value next to its name.
    name->setFixedWidth(100);
    name->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    auto* text = new QLabel(value, line);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    row->addWidget(name, 0, Qt::AlignTop);
    row->addWidget(text, 0, Qt::AlignTop);
    row->addStretch();
    return line;
}

} // namespace

HistoryView::HistoryView(AppStore& store, ViewContext& app, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_app(app)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setSpacing(20);
    m_column->setContentsMargins(18, 18, 18, 18);
    // The dashboard's backdrop (black when docked) shows behind the list.
    QScrollArea* scroll = DashboardControls::listScrollArea(content, this);
    // It takes the focus for Page Up, Page Down, Home and End: a screen reader names it.
    scroll->setAccessibleName(QStringLiteral("History"));
    m_scroll = scroll;
    outer->addWidget(scroll);
    // The history keeps its place across pages and restarts like the task list.
    m_scrollMemory = new ScrollPositionMemory(store, QStringLiteral("history"), scroll);

    auto* heading = new QLabel(QStringLiteral("Completed"), content);
    heading->setFont(DashboardControls::sizedFont(font(), 16, QFont::Medium));
    m_column->addWidget(heading);

    auto* searchRow = new QHBoxLayout;
    m_search = new QLineEdit(content);
    m_search->setPlaceholderText(QStringLiteral("Search completed tasks"));
    m_search->setAccessibleName(QStringLiteral("Search completed tasks"));
    m_search->setFrame(false);
    // The search outlives this widget because Navigation holds it, so a newly made page opens with
    // the last text. It is set before textChanged is connected, so no handler runs on a half-built
    // page.
    m_search->setText(m_app.navigation().historySearch());
    // Clearing goes through Navigation, not the field: searchChanged() then empties the field,
    // hides this button and rebuilds.
    m_clear = new VelmoAction(
        QStringLiteral("xmark.circle.fill"), QStringLiteral("Clear completed task search"), false, std::nullopt, false,
        [this] { m_app.navigation().setHistorySearch(QString()); }, content);
    searchRow->addWidget(m_search);
    searchRow->addWidget(m_clear);
    m_column->addLayout(searchRow);

    m_emptyState = secondaryLabel(QString(), content);
    m_emptyState->setFont(DashboardControls::sizedFont(font(), 13));
    m_column->addWidget(m_emptyState);
    m_column->addStretch();

    // Any change of the text counts, typed or made by a screen reader or another tool.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Ends the loop between field and Navigation: when searchChanged() writes the text into
        // the field, the two are already equal and nothing is sent back.
        if (text != m_app.navigation().historySearch())
            m_app.navigation().setHistorySearch(text);
    });
    connect(&m_app.navigation(), &Navigation::historySearchChanged, this, &HistoryView::searchChanged);
    connect(&m_store.history(), &HistoryStore::changed, this, &HistoryView::rebuild);
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &HistoryView::placeEntries);
    scroll->viewport()->installEventFilter(this);
    // The first fill. It needs the field, the clear button, the empty-state line and the scroll
    // area, so it comes last.
    searchChanged();
}

// Returns pointers into `tasks`, in its order, so the caller must keep that vector alive and
// unchanged while it uses them. An empty query matches every task; otherwise the title must
// contain it, in any letter case.
std::vector<const FocusTask*> HistoryView::matchingTasks(const std::vector<FocusTask>& tasks, const QString& search)
{
    const QString query = trimmedText(search);
    std::vector<const FocusTask*> matches;
    for (const FocusTask& task : tasks) {
        if (query.isEmpty() || task.title.contains(query, Qt::CaseInsensitive))
            matches.push_back(&task);
    }
    return matches;
}

QString HistoryView::summary(const FocusTask& task)
{
    // Two or more completions give a count, such as "3 completions"; a single one gives its
    // focused time. A task without completions reads as a time of 0 instead of reaching into an
    // empty vector.
    if (task.completions.size() >= 2)
        return QString::number(task.completions.size()) + QStringLiteral(" completions");
    return readableTime(task.completions.empty() ? 0 : task.completions.front().duration);
}

QString HistoryView::emptyStateText(const std::vector<FocusTask>& tasks, const QString& search)
{
    // The order matters: with no tasks at all a search would also match nothing, and the first
    // text is the right one then. An empty result means there are entries to show.
    if (tasks.empty())
        return noCompletedTasksText;
    if (matchingTasks(tasks, search).empty())
        return noMatchesText;
    return {};
}

void HistoryView::searchChanged()
{
    const QString search = m_app.navigation().historySearch();
    // Text typed by the user is already equal here, so the field is left alone; setting it again
    // would move the caret to the end.
    if (m_search->text() != search)
        m_search->setText(search);
    // Shown for any text, spaces alone included: they are still something to clear.
    m_clear->setVisible(!search.isEmpty());
    rebuild();
}

void HistoryView::rebuild()
{
    const QString search = m_app.navigation().historySearch();
    const QString empty = emptyStateText(m_store.history().list(), search);
    m_emptyState->setText(empty);
    m_emptyState->setVisible(!empty.isEmpty());

    // The old entries may be running the click that changed the store: they go once it ends.
    if (m_entries) {
        m_column->removeWidget(m_entries);
        m_entries->hide();
        m_entries->deleteLater();
    }
    // The built entries are children of the old box and go with it. Their pointers are dropped now
    // so that placeEntries() does not reuse an entry made for another list.
    m_built.clear();
    m_entries = new QWidget(m_emptyState->parentWidget());
    m_entries->installEventFilter(this);
    m_matches = matchingTasks(m_store.history().list(), search);
    m_heights.resize(m_matches.size());
    // One more element than there are matches: m_tops[i] is where entry i starts and the last
    // element is the total height. Three closed entries estimated at 70 give 0, 70, 140, 210.
    // Without matches the single 0 remains, so back() is still valid.
    m_tops.assign(m_matches.size() + 1, 0);
    for (size_t i = 0; i < m_matches.size(); ++i) {
        m_heights[i] = estimatedHeight(*m_matches[i]);
        m_tops[i + 1] = m_tops[i] + m_heights[i];
    }
    m_entries->setFixedHeight(m_tops.back());
    // After the empty-state line, before the closing stretch.
    m_column->insertWidget(m_column->count() - 1, m_entries);
    placeEntries();
}

// A guess for entries not built yet, so the scroll bar has a range; placeEntries() replaces it
// with the measured height. With the fallbacks 70 and 90, an expanded task with two completions
// gives 70 + 12 + 2 × (90 + 16) = 294. The 12 and 16 are the top margin and spacing of the details
// in makeEntry().
int HistoryView::estimatedHeight(const FocusTask& task) const
{
    const int closed = m_closedHeight > 0 ? m_closedHeight : 70;
    if (!m_expanded.contains(task.id))
        return closed;
    return closed + 12 + int(task.completions.size()) * ((m_completionHeight > 0 ? m_completionHeight : 90) + 16);
}

// The entries come in list order, since placeEntries() sorts them. One that holds the keyboard
// focus may be among them although it is scrolled out of view.
std::vector<QWidget*> HistoryView::builtEntries() const
{
    std::vector<QWidget*> entries;
    for (const auto& [index, entry] : m_built)
        entries.push_back(entry);
    return entries;
}

// Brings the widgets in line with the scroll position: drops entries that left the view, reuses or
// builds those in it, measures them and sets their geometry. It can be called at any time and does
// nothing before the first rebuild().
void HistoryView::placeEntries()
{
    if (!m_entries || m_placing)
        return;
    // Resizing the box or showing an entry can move the scroll bar, whose signal calls back into
    // this method; the nested call must not touch the lists while they are being worked on.
    m_placing = true;
    const size_t count = m_matches.size();
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // The tops count from the box's upper edge, the scroll bar from that of the whole content, so
    // the box's offset is taken off: scrolled to 300 with the box at 120, the view starts at 180
    // among the entries.
    const RowsInView inView = RowsInView::of(m_tops, bar->value() - m_entries->y(), m_scroll->viewport()->height());
    // The entry the keyboard is in stays, wherever it is.
    QWidget* focus = QApplication::focusWidget();
    std::vector<std::pair<size_t, QWidget*>> kept;
    for (const auto& [index, entry] : m_built) {
        if (inView.contains(index) || (focus && entry->isAncestorOf(focus))) {
            kept.emplace_back(index, entry);
        } else {
            entry->hide();
            entry->deleteLater();
        }
    }
    std::vector<std::pair<size_t, QWidget*>> built;
    const int width = m_entries->width();
    bool heightsChanged = false;
    // `last` is inclusive, so an empty range needs its own test.
    for (size_t i = inView.first; !inView.empty && i <= inView.last; ++i) {
        QWidget* entry = nullptr;
        for (const auto& [index, widget] : kept)
            if (index == i)
                entry = widget;
        if (!entry) {
            entry = new QWidget(m_entries);
            auto* unit = new QVBoxLayout(entry);
            // The gaps around the divider belong to the entry, so its measured height includes
            // them and entries can be stacked edge to edge.
            unit->setContentsMargins(0, 0, 0, 20);
            unit->setSpacing(20);
            unit->addWidget(makeEntry(*m_matches[i], entry));
            auto* divider = new QFrame(entry);
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Plain);
            divider->setForegroundRole(QPalette::Mid);
            unit->addWidget(divider);
        }
        // A layout whose height depends on its width is measured at the box's width; otherwise, or
        // while the box has no width, the size hint has to do.
        const int height = entry->layout()->hasHeightForWidth() && width > 0
                               ? entry->layout()->totalHeightForWidth(width)
                               : entry->sizeHint().height();
        if (height != m_heights[i]) {
            m_heights[i] = height;
            heightsChanged = true;
        }
        built.emplace_back(i, entry);
    }
    for (const auto& [index, entry] : kept)
        if (!inView.contains(index))
            built.emplace_back(index, entry);
    // Indices are unique, so this orders by position in the list, which the raising below relies
    // on after a focused entry from outside the view was appended.
    std::sort(built.begin(), built.end());
    if (heightsChanged) {
        // One corrected height moves what lies below: if the second of three entries at 70
        // measures 95, the tops become 0, 70, 165, 235. The rows in view were chosen with the old
        // tops; when the box changes size, eventFilter() queues another pass, and this settles
        // once the heights stay the same.
        for (size_t i = 0; i < count; ++i)
            m_tops[i + 1] = m_tops[i] + m_heights[i];
        m_entries->setFixedHeight(m_tops.back());
    }
    // Assistive tools list children in the order they were made: raising each entry in turn
    // makes that the order on screen.
    for (const auto& [index, entry] : built) {
        entry->setGeometry(0, m_tops[index], width, m_heights[index]);
        entry->raise();
        entry->show();
    }
    m_built = std::move(built);
    m_placing = false;
}

// Watches the box and the viewport. Placement is put off to the event loop because a resize
// arrives in the middle of layout work, and placing entries may resize the box again. The event
// itself is passed on.
bool HistoryView::eventFilter(QObject* watched, QEvent* event)
{
    const bool box = watched == m_entries && event->type() == QEvent::Resize;
    const bool view = m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize;
    if (box || view)
        QTimer::singleShot(0, this, &HistoryView::placeEntries);
    return QWidget::eventFilter(watched, event);
}

QWidget* HistoryView::makeEntry(const FocusTask& task, QWidget* parent)
{
    auto* entry = new QWidget(parent);
    entry->setObjectName(QStringLiteral("historyEntry"));
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    auto* group = new QWidget(entry);
    auto* groupColumn = new QVBoxLayout(group);
    groupColumn->setContentsMargins(0, 0, 0, 0);
    groupColumn->setSpacing(0);

    auto* header = new QHBoxLayout;
    auto* disclosure = new QToolButton(group);
    disclosure->setObjectName(QStringLiteral("disclosure"));
    disclosure->setAutoRaise(true);
    disclosure->setCheckable(true);
    // The open state is kept by task id outside the widgets, so it survives a rebuild and an entry
    // being dropped while scrolled away. The button is set before `toggled` is connected, so
    // restoring the state does not count as a click.
    const bool expanded = m_expanded.contains(task.id);
    disclosure->setChecked(expanded);
    disclosure->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    disclosure->setAccessibleName(task.title);
    auto* title = new QLabel(task.title, group);
    title->setObjectName(QStringLiteral("historyTitle"));
    QFont struck = DashboardControls::sizedFont(font(), 13);
    struck.setStrikeOut(true);
    title->setFont(struck);
    auto* summaryLabel = secondaryLabel(summary(task), group);
    summaryLabel->setObjectName(QStringLiteral("historySummary"));
    summaryLabel->setFont(DashboardControls::sizedFont(font(), 12));
    header->addWidget(disclosure);
    header->addWidget(title);
    header->addStretch();
    header->addWidget(summaryLabel);
    groupColumn->addLayout(header);

    auto* details = new QWidget(group);
    details->setObjectName(QStringLiteral("historyDetails"));
    auto* detailColumn = new QVBoxLayout(details);
    detailColumn->setContentsMargins(0, 12, 0, 0);
    detailColumn->setSpacing(16);
    // The details are built even for a closed entry, so opening it only has to show them and place
    // the entries again, without a rebuild.
    for (size_t i = 0; i < task.completions.size(); ++i)
        detailColumn->addWidget(makeCompletion(task, i, details));
    details->setVisible(expanded);
    groupColumn->addWidget(details);

    // The handlers keep the id, not the task: the reference points into the store's list, which
    // may have changed by the time of a click.
    const QUuid id = task.id;
    connect(disclosure, &QToolButton::toggled, this, [this, id, disclosure, details](bool open) {
        if (open)
            m_expanded.insert(id);
        else
            m_expanded.remove(id);
        disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        details->setVisible(open);
        // The entry grows or shrinks: the ones below move.
        QTimer::singleShot(0, this, &HistoryView::placeEntries);
    });

    // The entries are rebuilt once the task has moved; the button is dropped after its click.
    auto* restore = new VelmoAction(
        QStringLiteral("arrow.uturn.backward"), QStringLiteral("Return to Tasks"), false, std::nullopt, false,
        [this, id] { m_store.history().restore(id); }, entry);
    restore->setObjectName(QStringLiteral("returnToTasks"));

    row->addWidget(group, 1, Qt::AlignTop);
    row->addWidget(restore, 0, Qt::AlignTop);
    return entry;
}

// `index` must be below the number of completions; it is not checked here.
QWidget* HistoryView::makeCompletion(const FocusTask& task, size_t index, QWidget* parent)
{
    const CompletionRecord& record = task.completions[index];
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("completion"));
    // The lines set no font of their own and inherit this one from the block.
    block->setFont(DashboardControls::sizedFont(font(), 12));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    // A number helps only where there are several blocks; it counts from 1, so index 0 reads
    // "Completion 1".
    if (task.completions.size() > 1) {
        auto* heading = new QLabel(QStringLiteral("Completion %1").arg(index + 1), block);
        heading->setObjectName(QStringLiteral("completionHeading"));
        heading->setFont(DashboardControls::sizedFont(font(), 12, QFont::Medium));
        column->addWidget(heading);
    }

    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(historyLine(QStringLiteral("Time focused"), readableTime(record.duration), block), 1);
    timeRow->addWidget(new TimeCorrectionButton(task.id, record, m_store, block));
    column->addLayout(timeRow);

    // The first completion began with the task being added, a later one with its return to the
    // list. With two completions, the first block shows "Added" and the second "Returned" with its
    // own queue time.
    if (index == 0)
        column->addWidget(historyLine(QStringLiteral("Added"), formattedDate(task.createdAt), block));
    else
        column->addWidget(historyLine(QStringLiteral("Returned"), formattedDate(record.queuedAt), block));
    // A task can be completed without having been started; the missing time is replaced by words
    // and not dereferenced.
    column->addWidget(historyLine(QStringLiteral("Started"),
                                  record.startedAt ? formattedDate(*record.startedAt) : QStringLiteral("Not started"),
                                  block));
    column->addWidget(historyLine(QStringLiteral("Completed"), formattedDate(record.completedAt), block));
    return block;
}

} // namespace velmo

#include "moc_HistoryView.cpp"
