#pragma once

#include <QObject>
#include <QRect>
#include <QRectF>

#include <memory>
#include <optional>

class QIcon;
class QMenu;
class QSystemTrayIcon;

namespace velmo {

class CommandRegistry;
class EventMonitor;
class ScreenGeometry;

// The tray item: Velmo's mark, its menu of commands, and where the icon is, for the Clipboard
// page that opens under it. A left click runs "toggleClipboard"; the right button's menu is
// shown by the tray itself.
class TrayController final : public QObject {
    Q_OBJECT
public:
    TrayController(CommandRegistry& commands, ScreenGeometry& screens, QObject* parent = nullptr);
    ~TrayController() override;

    // Shows the item; its menu carries `view` and `help` as submenus when given.
    void create(QMenu* view, QMenu* help);
    // The item and its menu go.
    void release();

    QSystemTrayIcon* statusItem() const { return m_statusItem.get(); }
    QMenu* statusMenu() const { return m_statusMenu.get(); }
    // A click on the tray item: the left button toggles the Clipboard page; the right one
    // opens the tray menu, which the tray shows itself.
    void statusClicked(bool rightButton);
    // Where the tray icon was last seen, in the window system's coordinates, for when the
    // tray host does not report the icon's rectangle.
    void setStatusItemGeometry(std::optional<QRect> geometry) { m_statusItemGeometry = geometry; }
    // The tray icon's rectangle in desktop coordinates: as the tray host reports it, else
    // where it was last seen, else a point at the top-right corner of the main screen.
    std::optional<QRectF> statusItemFrame() const;
    // Velmo's mark, `size` points square, in the colour the tray asks for.
    static QIcon statusBarImage(int size);

private:
    void rebuildStatusMenu();

    CommandRegistry& m_commands;
    ScreenGeometry& m_screens;
    QMenu* m_viewMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
    std::unique_ptr<EventMonitor> m_statusItemPalette;
    std::unique_ptr<QMenu> m_statusMenu;
    std::optional<QRect> m_statusItemGeometry;
};

} // namespace velmo
