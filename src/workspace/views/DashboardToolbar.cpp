/*
 * Builds a row of actions from a plain list of items that depends on page, section and docking.
 * Two versions of the row exist at once, one that may carry labels and one with symbols only, and
 * the wider one is shown when it fits. Any change of page, section, notch inset, undo state or
 * settings discards both rows and builds them anew, while a resize only chooses between them.
 * Clicks are queued before they run, because the command may trigger such a rebuild and delete the
 * button that was clicked.
 */
#include "DashboardToolbar.h"

#include "ui/FocusRing.h"
#include "ui/VelmoAction.h"

#include "store/AppStore.h"
#include "ui/DashboardHost.h"
#include "ui/EditingSessions.h"
#include "ui/Messages.h"
#include "ui/Navigation.h"
#include "ui/ViewContext.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>

namespace velmo {

namespace {

QString capitalisedTitle(const QString& raw)
{
    // Only the first character changes; the rest keeps its case.
    return raw.isEmpty() ? raw : raw.left(1).toUpper() + raw.mid(1);
}

// The thin bar between the page actions and the rest.
class ToolbarSeparator : public QWidget {
public:
    // Seventeen pixels wide: the one-pixel bar at x = 8 with 8 empty pixels on either side.
    explicit ToolbarSeparator(QWidget* parent) : QWidget(parent) { setFixedSize(1 + 16, 14); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor bar = palette().color(QPalette::WindowText);
        bar.setAlphaF(0.14);
        painter.fillRect(QRect(8, 0, 1, 14), bar);
    }
};

} // namespace

// Works from its arguments alone and reads no widget or store state. The order of the items is
// their order on screen.
std::vector<DashboardToolbar::Item> DashboardToolbar::items(AppPage page, WorkspaceSection section, bool docked,
                                                            bool undoAvailable,
                                                            const std::vector<WorkspaceSectionRecord>& sections)
{
    std::vector<Item> result;
    const bool onTasks = page == AppPage::tasks;
    result.push_back({Command::clipboard, QStringLiteral("clipboard"), QStringLiteral("Clipboard"), std::nullopt,
                      page == AppPage::clipboard});
    if (onTasks) {
        result.push_back({Command::tasks, QStringLiteral("list.bullet"), QStringLiteral("Tasks"),
                          QStringLiteral("Tasks"), section == WorkspaceSection::tasks});
    } else {
        // The capitalised raw value is only a fallback for a section that is not in the list; a
        // registered section supplies its own title.
        QString back = capitalisedTitle(rawValue(section));
        for (const WorkspaceSectionRecord& record : sections) {
            if (record.id == section)
                back = record.title;
        }
        result.push_back({Command::tasks, QStringLiteral("list.bullet"), QStringLiteral("Back to ") + back,
                          QStringLiteral("Back"), false});
    }
    // Section buttons appear only on the tasks page and only when not docked.
    if (!docked && onTasks) {
        // The task list is the Tasks button's own.
        for (const WorkspaceSectionRecord& record : sections) {
            if (record.id != WorkspaceSection::tasks)
                result.push_back(
                    {Command::section, record.symbol, record.title, std::nullopt, section == record.id, record.id});
        }
    }
    // On the clipboard page the list ends here, leaving just the clipboard and back buttons.
    if (page != AppPage::clipboard) {
        result.push_back({Command::separator, {}, {}, std::nullopt, false});
        if (undoAvailable)
            result.push_back(
                {Command::undo, QStringLiteral("arrow.uturn.backward"), QStringLiteral("Undo"), std::nullopt, false});
        result.push_back({Command::history, QStringLiteral("checkmark.circle"), QStringLiteral("Completed tasks"),
                          QStringLiteral("Completed"), page == AppPage::history});
        result.push_back({Command::settings, QStringLiteral("gearshape"), QStringLiteral("Settings"), std::nullopt,
                          page == AppPage::settings});
        result.push_back(
            {Command::close, QStringLiteral("xmark"), QStringLiteral("Close panel"), QStringLiteral("Close"), false});
    }
    return result;
}

DashboardToolbar::DashboardToolbar(AppStore& store, ViewContext& app, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_app(&app)
{
    setObjectName(QStringLiteral("dashboardToolbar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Every signal leads to the same full rebuild, so no button is ever updated in place.
    const auto refresh = [this] { rebuild(); };
    connect(&app.navigation(), &Navigation::pageChanged, this, refresh);
    connect(&app.navigation(), &Navigation::selectedSectionChanged, this, refresh);
    connect(&app.host(), &DashboardHost::notchInsetChanged, this, refresh);
    connect(&app.messages(), &Messages::undoAvailableChanged, this, refresh);
    connect(&store.settings(), &SettingsStore::changed, this, refresh);
    rebuild();
}

void DashboardToolbar::run(Command command, std::optional<WorkspaceSection> shown)
{
    ViewContext* app = m_app;
    if (!app)
        return;
    // Editing is flushed before the section changes, while the old section is still the selected
    // one.
    const auto section = [app](WorkspaceSection s) {
        app->editing().flushEditing();
        app->navigation().activateSection(s);
    };
    switch (command) {
    case Command::clipboard: app->navigation().openPage(AppPage::clipboard, {.captureSize = true}); break;
    case Command::tasks:
        // The same button has two roles: on the tasks page it activates the tasks section, and
        // from any other page it only opens the tasks page, without activating a section here.
        if (app->navigation().page() == AppPage::tasks)
            section(WorkspaceSection::tasks);
        else
            app->navigation().openPage(AppPage::tasks, {.captureSize = true});
        break;
    case Command::section:
        // A section command that carries no section does nothing.
        if (shown)
            section(*shown);
        break;
    case Command::separator: break;
    case Command::undo: app->messages().undoLastAction(); break;
    case Command::history: app->navigation().openPage(AppPage::history, {.captureSize = true}); break;
    case Command::settings: app->navigation().openPage(AppPage::settings, {.captureSize = true}); break;
    case Command::close: app->host().closePanel(); break;
    }
}

// Uses the context unchecked, so callers must first make sure it still exists, as the rebuild
// does.
QWidget* DashboardToolbar::makeRow(bool labels)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setSpacing(6);
    layout->setContentsMargins(12, 6, 12, 6);
    const bool docked = m_app->host().notchInset() > 0;
    // Undo keeps its place while it is not available, so the buttons after it never move
    // sideways when it appears.
    const bool undoAvailable = m_app->messages().undoAvailable();
    // Undo is always requested from the list; when it is not available, the loop swaps its button
    // for an empty widget.
    for (const Item& item : items(m_app->navigation().page(), m_app->navigation().selectedSection(), docked, true,
                                  m_app->pages().sections())) {
        if (item.command == Command::separator) {
            layout->addWidget(new ToolbarSeparator(row), 0, Qt::AlignVCenter);
            continue;
        }
        const Command command = item.command;
        const std::optional<WorkspaceSection> section = item.section;
        // The action runs after the click has been handled: it may rebuild this very row.
        QPointer<DashboardToolbar> self(this);
        auto* action = new VelmoAction(
            item.symbol, item.label, labels, item.displayLabel, item.selected,
            [self, command, section] {
                QMetaObject::invokeMethod(
                    self,
                    [self, command, section] {
                        // Checked again when the queued call runs, since the toolbar may have gone
                        // since the click.
                        if (self)
                            self->run(command, section);
                    },
                    Qt::QueuedConnection);
            },
            row);
        // The rebuild finds the focused action again by this name, so it has to be the same in
        // both rows and distinct within a row.
        action->setObjectName(QStringLiteral("action-") + item.label);
        if (command == Command::undo && !undoAvailable) {
            // The button is created just to be measured, then deleted before it enters the layout.
            // The empty widget takes exactly its size, which differs between labelled and symbol
            // rows.
            auto* place = new QWidget(row);
            place->setFixedSize(action->sizeHint());
            delete action;
            layout->addWidget(place, 0, Qt::AlignVCenter);
            continue;
        }
        layout->addWidget(action, 0, Qt::AlignVCenter);
    }
    row->adjustSize();
    row->resize(row->sizeHint());
    return row;
}

void DashboardToolbar::rebuild()
{
    // Without the context the existing rows stay as they are.
    if (!m_app)
        return;
    // A keyboard user who just pressed an action stays on that action in the new row.
    QString focused;
    bool ringShown = false;
    // Name and ring state are read before the rows are deleted, because the focused widget goes
    // with them. Focus outside the toolbar is left alone.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) {
        focused = focus->objectName();
        ringShown = FocusRing::shows(*focus);
    }
    delete m_labelled;
    delete m_symbols;
    // The clipboard page never gets labels, whatever the setting. When labels are off, both rows
    // hold symbols and either choice looks the same.
    m_labelled = makeRow(m_store.settings().current().showLabels && m_app->navigation().page() != AppPage::clipboard);
    m_symbols = makeRow(false);
    // The new rows may have another size, so the parent layout has to ask for the hints again.
    updateGeometry();
    chooseRow();
    if (!focused.isEmpty()) {
        QWidget* shown = m_showingLabelled ? m_labelled : m_symbols;
        // An action missing from the new row, such as one whose label changed with the page, is
        // not found and no focus is set.
        if (auto* action = shown->findChild<QWidget*>(focused))
            action->setFocus(ringShown ? Qt::TabFocusReason : Qt::OtherFocusReason);
    }
}

void DashboardToolbar::chooseRow()
{
    if (!m_labelled || !m_symbols)
        return;
    // The labelled row is preferred; only the horizontal axis decides.
    m_showingLabelled = m_labelled->sizeHint().width() <= width();
    QWidget* shown = m_showingLabelled ? m_labelled : m_symbols;
    QWidget* other = m_showingLabelled ? m_symbols : m_labelled;
    other->hide();
    const QSize size = shown->sizeHint();
    shown->setGeometry((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
    // A child created after its parent became visible stays hidden until it is shown explicitly,
    // which is the case for rows made by a rebuild.
    shown->show();
}

QSize DashboardToolbar::sizeHint() const
{
    // Asks for the labelled width even while symbols are showing, so a layout with room to spare
    // can bring the labels back.
    return m_labelled ? m_labelled->sizeHint() : QSize(0, 40);
}

QSize DashboardToolbar::minimumSizeHint() const
{
    // A minimum width of 0 lets the toolbar shrink below the labelled row, without which the
    // symbols would not get their turn.
    return QSize(0, m_symbols ? m_symbols->sizeHint().height() : 40);
}

void DashboardToolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    chooseRow();
}

} // namespace velmo

#include "moc_DashboardToolbar.cpp"
