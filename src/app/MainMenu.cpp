/*
 * Builds five titled menus, has the command registry fill them, and hands windows to the registry
 * so that they carry the window commands. Being built means the menu list is not empty, which both
 * build and installOn test. Focus changes and a menu about to open refresh the enabled states,
 * while an event monitor catches windows shown later. Releasing empties the list, so build can run
 * again.
 */
#include "MainMenu.h"

#include "CommandRegistry.h"
#include "EventMonitor.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>

namespace velmo {

namespace {

// The type is compared exactly, so popups (a QMenu is one) and tooltips are left out, as are child
// widgets and null.
bool isOwnWindow(QWidget* widget)
{
    if (!widget || !widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Tool || type == Qt::Dialog;
}

} // namespace

MainMenu::MainMenu(CommandRegistry& commands, QObject* parent) : QObject(parent), m_commands(commands) {}

MainMenu::~MainMenu()
{
    release();
}

void MainMenu::build()
{
    if (isBuilt())
        return;
    const struct {
        const char* name;
        const char* title;
    } layout[] = {
        {"applicationMenu", "Velmo"}, {"editMenu", "Edit"}, {"viewMenu", "View"},
        {"formatMenu", "Format"},     {"helpMenu", "Help"},
    };
    for (const auto& entry : layout) {
        auto menu = std::make_unique<QMenu>(QString::fromUtf8(entry.title));
        // The object name serves as a key twice: fillMenu is given it, and menu() finds the menu
        // by it.
        menu->setObjectName(QString::fromLatin1(entry.name));
        m_commands.fillMenu(*menu, menu->objectName());
        m_menus.push_back(std::move(menu));
    }

    // Commands for the focused widget are enabled while it can perform them, so that their
    // shortcuts never swallow a key that nothing would handle.
    m_commands.updateCommands();
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, [this] { m_commands.updateCommands(); });
    for (const auto& menu : m_menus)
        connect(menu.get(), &QMenu::aboutToShow, this, [this] { m_commands.updateCommands(); });

    QPointer self(this);
    m_installer = std::make_unique<EventMonitor>([self](QObject* receiver, QEvent* event) {
        if (self && event->type() == QEvent::Show) {
            auto* widget = qobject_cast<QWidget*>(receiver);
            if (isOwnWindow(widget))
                self->installOn(widget);
        }
        return false;
    });
    // Serves the windows that exist already, hidden ones included. It has to follow the loop that
    // fills m_menus, since installOn does nothing while that is empty.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (isOwnWindow(window))
            installOn(window);
}

std::vector<QMenu*> MainMenu::menus() const
{
    std::vector<QMenu*> menus;
    for (const auto& menu : m_menus)
        menus.push_back(menu.get());
    return menus;
}

QMenu* MainMenu::menu(const QString& name) const
{
    for (const auto& menu : m_menus)
        if (menu->objectName() == name)
            return menu.get();
    return nullptr;
}

void MainMenu::installOn(QWidget* window)
{
    if (isBuilt())
        m_commands.installOn(window);
}

void MainMenu::release()
{
    // Before the menus go: nothing may reach them while they are destroyed.
    disconnect(m_focusConnection);
    m_installer.reset();
    m_menus.clear();
}

} // namespace velmo

#include "moc_MainMenu.cpp"
