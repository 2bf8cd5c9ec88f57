#include "TrayController.h"

#include "CommandRegistry.h"
#include "EventMonitor.h"
#include "StatusItemImage.h"

#include "platform/ScreenGeometry.h"
#include "platform/TrayColors.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

#include <cmath>

namespace velmo {

TrayController::TrayController(CommandRegistry& commands, ScreenGeometry& screens, QObject* parent)
    : QObject(parent)
    , m_commands(commands)
    , m_screens(screens)
{}

TrayController::~TrayController() = default;

QIcon TrayController::statusBarImage(int size)
{
    // Like a template image the menu bar tints: one colour, the one the tray asks for.
    const QColor ink = StatusItemImage::ink(TrayColors::foreground(), QGuiApplication::palette());
    QIcon icon;
    icon.addPixmap(StatusItemImage::pixmap(size, ink, 1.0));
    icon.addPixmap(StatusItemImage::pixmap(size, ink, 2.0));
    return icon;
}

void TrayController::create(QMenu* view, QMenu* help)
{
    if (m_statusItem)
        return;
    m_viewMenu = view;
    m_helpMenu = help;
    m_statusItem = std::make_unique<QSystemTrayIcon>(statusBarImage(24));
    m_statusItem->setObjectName(QStringLiteral("VelmoClipboard"));
    m_statusItem->setToolTip(QStringLiteral("Clipboard · Velmo"));
    // The mark follows the desktop's light or dark scheme.
    m_statusItemPalette = std::make_unique<EventMonitor>([self = QPointer(this)](QObject* receiver, QEvent* event) {
        if (self && self->m_statusItem && receiver == QCoreApplication::instance()
            && event->type() == QEvent::ApplicationPaletteChange)
            self->m_statusItem->setIcon(statusBarImage(24));
        return false;
    });
    m_statusMenu = std::make_unique<QMenu>();
    m_statusMenu->setObjectName(QStringLiteral("statusMenu"));
    // Built anew each time it opens.
    connect(m_statusMenu.get(), &QMenu::aboutToShow, this, &TrayController::rebuildStatusMenu);
    rebuildStatusMenu();
    m_statusItem->setContextMenu(m_statusMenu.get());
    QPointer self(this);
    connect(m_statusItem.get(), &QSystemTrayIcon::activated, this, [self](QSystemTrayIcon::ActivationReason reason) {
        if (!self)
            return;
        // The second click of a double click already arrived as a click of its own.
        if (reason == QSystemTrayIcon::Trigger)
            self->statusClicked(false);
        else if (reason == QSystemTrayIcon::Context)
            self->statusClicked(true);
    });
    m_statusItem->show();
}

void TrayController::release()
{
    m_statusItemPalette.reset();
    m_statusItem.reset();
    m_statusMenu.reset();
    m_viewMenu = nullptr;
    m_helpMenu = nullptr;
}

void TrayController::rebuildStatusMenu()
{
    QMenu* menu = m_statusMenu.get();
    menu->clear();
    QPointer self(this);
    const auto add = [&](const QString& title, const QString& id, const QKeySequence& key = {}) {
        QAction* action = menu->addAction(title);
        action->setShortcut(key);
        // Shown in the menu, not a shortcut of its own: Quit's Ctrl+Q lives on the windows.
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, this, [self, id] {
            if (self)
                self->m_commands.run(id);
        });
    };
    // The registry's commands of a tray menu, a separator between two groups.
    const auto addCommands = [&](const QString& name) {
        bool first = true;
        for (const std::vector<QAction*>& group : m_commands.menuGroups(name)) {
            if (!first)
                menu->addSeparator();
            first = false;
            for (const QAction* command : group)
                add(command->text(), command->objectName(), command->shortcut());
        }
    };
    addCommands(QStringLiteral("statusMenu"));
    menu->addSeparator();
    // Without a menu bar, the main menu's View and Help commands are reached from here.
    if (m_viewMenu && m_helpMenu) {
        menu->addMenu(m_viewMenu);
        menu->addMenu(m_helpMenu);
        menu->addSeparator();
    }
    addCommands(QStringLiteral("statusMenuEnd"));
}

void TrayController::statusClicked(bool rightButton)
{
    // The right button's menu is shown by the tray itself; it never opens the panel.
    if (rightButton)
        return;
    // Trays that do not report where the icon is: the click shows it.
    if (!m_statusItem || m_statusItem->geometry().isEmpty()) {
        const QPointF pointer = m_screens.toNative(m_screens.pointerLocation());
        m_statusItemGeometry = QRect(QPoint(int(std::floor(pointer.x())), int(std::floor(pointer.y()))), QSize(1, 1));
    }
    m_commands.run(QStringLiteral("toggleClipboard"));
}

std::optional<QRectF> TrayController::statusItemFrame() const
{
    // Where the tray host says the icon is; else where it was last clicked; else the top-right
    // corner of the main screen, where trays usually sit.
    if (m_statusItem) {
        const QRect geometry = m_statusItem->geometry();
        if (geometry.isValid() && !geometry.isEmpty())
            return m_screens.fromNative(QRectF(geometry));
    }
    if (m_statusItemGeometry)
        return m_screens.fromNative(QRectF(*m_statusItemGeometry));
    if (const auto main = m_screens.mainScreen()) {
        const QRectF visible = main->visibleFrame;
        return QRectF(visible.x() + visible.width(), visible.y() + visible.height(), 0, 0);
    }
    return std::nullopt;
}

} // namespace velmo

#include "moc_TrayController.cpp"
