#include "TaskRow.h"

#include "EditableRowTitle.h"
#include "TaskActions.h"
#include "TaskDragView.h"
#include "TaskEstimatePopover.h"
#include "TaskRowButton.h"
#include "TaskTextLayout.h"
#include "ui/SymbolImage.h"

#include "store/AppStore.h"
#include "ui/DashboardHost.h"
#include "ui/DashboardPalette.h"
#include "ui/EditingSessions.h"
#include "ui/Navigation.h"
#include "ui/TaskDragging.h"
#include "ui/ViewContext.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace velmo {

namespace {

constexpr int handleWidth = 26;
constexpr int minimumFreeHandle = 12;

QToolButton* makeAction(QWidget* parent)
{
    return new TaskRowButton(parent);
}

// A button shows its short name while action names are on, else its symbol in `colour`, and
// faded while it cannot be used.
void showAction(QToolButton* button, bool labels, const QString& name, const QString& symbol, const QColor& colour)
{
    button->setText(name);
    if (labels) {
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setIcon(QIcon());
        return;
    }
    constexpr int size = 16;
    QColor faded = colour;
    faded.setAlphaF(0.3);
    const double ratio = button->devicePixelRatioF();
    QIcon icon;
    icon.addPixmap(SymbolImage::pixmap(symbol, QSize(size, size), colour, ratio), QIcon::Normal);
    icon.addPixmap(SymbolImage::pixmap(symbol, QSize(size, size), faded, ratio), QIcon::Disabled);
    button->setIcon(icon);
    button->setIconSize(QSize(size, size));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

} // namespace

TaskRow::TaskRow(const FocusTask& task, int number, AppStore& store, ViewContext& app, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_app(app)
    , m_task(task)
    , m_number(number)
{
    setAttribute(Qt::WA_Hover);
    m_numberHandle = new TaskDragSourceView(app, this);
    m_title = new EditableRowTitle(task.title, QStringLiteral("Edit task"), app, {}, {}, this);
    m_freeHandle = new TaskDragSourceView(app, this);
    // Tab reaches the numbered handle; the free space beside the title only repeats it.
    m_freeHandle->setFocusPolicy(Qt::ClickFocus);
    installHandle(m_numberHandle);
    installHandle(m_freeHandle);

    const QUuid id = task.id;
    m_title->setCallbacks([&store, id](const QString& title) { store.tasks().updateTitle(id, title); },
                          [&app, id] { TaskActions::remove(app, id, false); });

    m_complete = makeAction(this);
    m_complete->setGraphicsEffect(new QGraphicsOpacityEffect(m_complete));
    m_complete->installEventFilter(this);
    connect(m_complete, &QToolButton::clicked, this, [this] {
        if (showsCompletion())
            TaskActions::complete(m_app, m_task.id);
    });

    // The pin and estimate buttons act on their state, not on clicks, so that a key, a screen
    // reader's Toggle and a click all act alike; the row writing the store's state back into
    // them changes nothing.
    m_pin = makeAction(this);
    m_pin->setCheckable(true);
    connect(m_pin, &QToolButton::toggled, this, [this](bool on) {
        const QUuid id = m_task.id;
        if (on == m_store.tasks().isPinned(id))
            return;
        const QPointer self(this);
        m_app.editing().flushEditing();
        m_store.tasks().togglePin(id);
        // A pin the store refused leaves the button as the store has it.
        if (self) {
            const QSignalBlocker block(m_pin);
            m_pin->setChecked(m_store.tasks().isPinned(id));
        }
    });

    // Checked while the task has an estimate; a change from that is a press that opens or
    // closes the estimate.
    m_estimate = makeAction(this);
    m_estimate->setCheckable(true);
    connect(m_estimate, &QToolButton::toggled, this, [this](bool on) {
        if (on != m_task.estimateMinutes.has_value())
            toggleEstimate();
    });

    m_popover = new TaskEstimatePopover(this);
    // The click on the estimate button that closes the popover does not open it again.
    m_popover->setAttribute(Qt::WA_NoMouseReplay);
    m_popover->onSave = [this](std::optional<qint64> minutes) { saveEstimate(minutes); };
    connect(m_popover, &TaskEstimatePopover::closed, this, [this] { m_estimateOpen = false; });

    connect(&store.tasks(), &TaskStore::changed, this, &TaskRow::refreshFromStore);
    connect(&store.settings(), &SettingsStore::changed, this, &TaskRow::refresh);
    for (auto signal : {&TaskStore::pinnedIDChanged, &TaskStore::secondPinnedIDChanged, &TaskStore::isRunningChanged,
                        &TaskStore::activeIDChanged})
        connect(&store.tasks(), signal, this, &TaskRow::refresh);
    refresh();
}

TaskRow::~TaskRow() = default;

void TaskRow::installHandle(TaskDragSourceView* handle)
{
    // Each callback reads the task's id before it calls out: what it calls changes the list,
    // and the list updates this row.
    handle->onClick = [this] { TaskActions::start(m_app, m_task.id); };
    handle->onMove = [this, handle](int offset) {
        const QUuid id = m_task.id;
        const QPointer<TaskDragSourceView> moved(handle);
        m_app.drag().moveTaskByKeyboard(id, offset);
        // The row moves with its task and keeps the keyboard; once the list has laid out the
        // new order, the moved row is scrolled into view.
        if (moved)
            QTimer::singleShot(0, moved, [moved] { moved->scrollIntoView(); });
    };
    handle->onComplete = [this] { TaskActions::complete(m_app, m_task.id); };
    handle->onDelete = [this] { TaskActions::remove(m_app, m_task.id); };
    handle->onBeginDrag = [this] { return m_app.drag().beginTaskDrag(m_task.id); };
    handle->onDrop = [this](const QUuid& target) { m_app.drag().reorderDraggedTask(QUuid(target)); };
    // A handle may end a drag while it is being taken down; the coordinator outlives it.
    ViewContext& app = m_app;
    handle->onEndDrag = [&app](bool cancelled) { app.drag().endTaskDrag(cancelled); };
}

void TaskRow::setTask(const FocusTask& task, int number)
{
    m_task = task;
    m_number = number;
    refresh();
}

void TaskRow::refreshFromStore()
{
    const auto& tasks = m_store.tasks().list();
    const auto it = std::find_if(tasks.begin(), tasks.end(), [&](const FocusTask& t) { return t.id == m_task.id; });
    if (it == tasks.end())
        return;
    m_task = *it;
    refresh();
}

bool TaskRow::showsCompletion() const
{
    return m_hovered || m_completionFocused || m_store.settings().current().showLabels;
}

QString TaskRow::estimateSaveTitle() const
{
    const bool running = m_store.tasks().isRunning() && m_store.tasks().activeID() == m_task.id;
    return m_store.tasks().isPinned(m_task.id) && !running ? QStringLiteral("Save and start") : QStringLiteral("Save");
}

void TaskRow::refresh()
{
    const bool labels = m_store.settings().current().showLabels;
    const QString& title = m_task.title;
    m_numberHandle->setTask(m_task.id, title, m_number);
    m_freeHandle->setTask(m_task.id, title, std::nullopt);
    m_title->setTitle(title);

    // Names small enough for "Complete" to fit the width kept for a named button.
    for (QToolButton* button : {m_complete, m_pin, m_estimate}) {
        QFont font = button->font();
        font.setPixelSize(11);
        button->setFont(font);
    }

    const bool shows = showsCompletion();
    // Symbols in the primary colour, white or black as the scheme is dark or light.
    QColor symbolColour = DashboardPalette::isDark(palette()) ? Qt::white : Qt::black;
    symbolColour.setAlphaF(0.8);
    showAction(m_complete, labels, QStringLiteral("Complete"), QStringLiteral("checkmark.circle"), symbolColour);
    m_complete->setAccessibleName(QStringLiteral("Complete task: ") + title);
    static_cast<QGraphicsOpacityEffect*>(m_complete->graphicsEffect())->setOpacity(shows ? 1 : 0);
    m_complete->setAttribute(Qt::WA_TransparentForMouseEvents, !shows);

    const bool pinned = m_store.tasks().isPinned(m_task.id);
    const bool canToggle = m_store.tasks().canTogglePin(m_task.id);
    showAction(m_pin, labels, pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"),
               pinned ? QStringLiteral("pin.fill") : QStringLiteral("pin"), symbolColour);
    m_pin->setAccessibleName((pinned ? QStringLiteral("Unpin task: ") : QStringLiteral("Pin task: ")) + title);
    m_pin->setChecked(pinned);
    m_pin->setEnabled(canToggle);
    m_pin->setToolTip(!canToggle ? QStringLiteral("Two tasks are pinned. Unpin one first.")
                      : pinned   ? QStringLiteral("Unpin task")
                                 : QStringLiteral("Pin task"));

    const std::optional<qint64> estimate = m_task.estimateMinutes;
    showAction(m_estimate, labels, QStringLiteral("Time"), QStringLiteral("timer"), symbolColour);
    m_estimate->setAccessibleName(estimate ? QStringLiteral("Estimated time: %1 minutes").arg(*estimate)
                                           : QStringLiteral("Add time estimate"));
    m_estimate->setChecked(estimate.has_value());
    if (m_estimateOpen)
        m_popover->saveButton()->setText(estimateSaveTitle());
    layoutRow();
}

void TaskRow::layoutRow()
{
    const int rw = width();
    const int rh = height();
    const bool labels = m_store.settings().current().showLabels;
    const int editorWidth = int(std::ceil(TaskTextLayout::editorWidth(m_task.title, rw, labels)));
    m_numberHandle->setGeometry(0, 0, handleWidth, rh);
    m_title->setGeometry(handleWidth, 6, editorWidth, std::max(rh - 14, 24));

    const int buttonWidth = labels ? 52 : 40;
    const int buttonsLeft = std::max(rw - 3 * buttonWidth, handleWidth + editorWidth + minimumFreeHandle);
    int x = buttonsLeft;
    for (QToolButton* button : {m_complete, m_pin, m_estimate}) {
        button->setGeometry(x, 3, buttonWidth, 30);
        x += buttonWidth;
    }
    const int freeLeft = handleWidth + editorWidth;
    m_freeHandle->setGeometry(freeLeft, 0, std::max(buttonsLeft - freeLeft, minimumFreeHandle), rh);
}

void TaskRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutRow();
}

void TaskRow::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    refresh();
}

void TaskRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The symbols are drawn in the scheme's colour.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void TaskRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void TaskRow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

bool TaskRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_complete && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        m_completionFocused = event->type() == QEvent::FocusIn;
        refresh();
    }
    return QWidget::eventFilter(watched, event);
}

void TaskRow::toggleEstimate()
{
    m_app.editing().flushEditing();
    m_estimate->setChecked(m_task.estimateMinutes.has_value());
    if (m_estimateOpen) {
        m_popover->hide();
        m_estimateOpen = false;
        return;
    }
    m_popover->prepare(m_task.estimateMinutes, estimateSaveTitle());
    m_estimateOpen = true;
    m_popover->adjustSize();
    // Under the button, its arrow edge at the top.
    const QPoint below = m_estimate->mapToGlobal(QPoint(m_estimate->width() / 2, m_estimate->height()));
    m_popover->move(below.x() - m_popover->width() / 2, below.y());
    m_popover->show();
    m_popover->field()->setFocus(Qt::PopupFocusReason);
}

void TaskRow::saveEstimate(std::optional<qint64> minutes)
{
    // The popover closes before the store hears of the estimate: saving may start the timer
    // and put the panel away.
    const QUuid id = m_task.id;
    m_estimateOpen = false;
    m_popover->hide();
    m_app.host().saveTaskEstimate(id, minutes);
}

QMenu* TaskRow::makeContextMenu()
{
    auto* menu = new QMenu(this);
    // In the dashboard's colours, like the row it belongs to.
    menu->setAttribute(Qt::WA_WindowPropagation);
    const QUuid id = m_task.id;
    ViewContext& app = m_app;
    menu->addAction(QStringLiteral("Start"), this, [&app, id] { TaskActions::start(app, id); });
    menu->addAction(QStringLiteral("Complete"), this, [&app, id] { TaskActions::complete(app, id); });
    QAction* up =
        menu->addAction(QStringLiteral("Move up"), this, [&app, id] { app.drag().moveTaskByKeyboard(id, -1); });
    up->setEnabled(m_number != 1);
    QAction* down =
        menu->addAction(QStringLiteral("Move down"), this, [&app, id] { app.drag().moveTaskByKeyboard(id, 1); });
    down->setEnabled(m_number != int(m_store.tasks().list().size()));
    if (const std::optional<QUuid> note = m_task.sourceNoteID) {
        const auto& notes = m_store.notes().list();
        if (std::any_of(notes.begin(), notes.end(), [&](const Note& n) { return n.id == *note; })) {
            menu->addAction(QStringLiteral("Open original note"), this, [&app, note = *note] {
                app.navigation().openPage(AppPage::tasks, {.captureSize = true});
                app.navigation().selectNote(note);
            });
        }
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Delete"), this, [&app, id] { TaskActions::remove(app, id); });
    return menu;
}

void TaskRow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

} // namespace velmo

#include "moc_TaskRow.cpp"
