#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QMenu;
class QWidget;

namespace velmo {

class CommandRegistry;
class EventMonitor;

// The main menu: the application menu, Edit, View, Format and Help, each filled with the
// commands that name it. There is no global menu bar on Linux: the tray shows View and Help,
// and every window of Velmo carries the window commands, so their shortcuts work wherever
// Velmo has the focus.
class MainMenu final : public QObject {
    Q_OBJECT
public:
    explicit MainMenu(CommandRegistry& commands, QObject* parent = nullptr);
    ~MainMenu() override;

    // Builds the menus once, and from then on gives every window of Velmo that shows the
    // window commands and keeps the commands' enabled states up to date.
    void build();
    bool isBuilt() const { return !m_menus.empty(); }
    std::vector<QMenu*> menus() const;
    // A menu by its name ("applicationMenu", "editMenu", "viewMenu", "formatMenu", "helpMenu").
    QMenu* menu(const QString& name) const;
    // Gives `window` the window commands, once the menus are built.
    void installOn(QWidget* window);
    // The menus go and windows are no longer given the commands.
    void release();

private:
    CommandRegistry& m_commands;
    std::vector<std::unique_ptr<QMenu>> m_menus;
    std::unique_ptr<EventMonitor> m_installer;
    QMetaObject::Connection m_focusConnection;
};

} // namespace velmo
