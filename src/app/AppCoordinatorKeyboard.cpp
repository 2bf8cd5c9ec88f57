// The keyboard inside Velmo's windows: a page's own commands take their keys ahead of the
// window commands while the page is shown, and the pin switch of a task capture follows the
// command modifier.
#include "AppCoordinator.h"

#include "CommandRegistry.h"
#include "EventMonitor.h"
#include "QuickCaptureController.h"

#include <QAction>
#include <QKeyEvent>

namespace velmo {

void AppCoordinator::installKeyMonitor()
{
    if (m_keyboardMonitor)
        return;
    QPointer self(this);
    m_keyboardMonitor = std::make_unique<EventMonitor>([self](QObject* receiver, QEvent* event) {
        if (!self)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride: return self->handleKey(receiver, static_cast<QKeyEvent*>(event));
        default: return false;
        }
    });
}

bool AppCoordinator::handleKey(QObject* receiver, QKeyEvent* event)
{
    // A key event travels from the window to the focused widget and on to its parents; it is
    // looked at once, where it is first meant to land.
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget)
        return false;
    QWidget* window = widget->window();
    if (window->windowType() == Qt::Popup)
        return false;
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    if (widget != target)
        return false;

    // The command modifier is Ctrl in Velmo's windows and Super for the global hot keys;
    // the pin switch of a task capture lasts while either is held.
    if (event->type() != QEvent::ShortcutOverride) {
        Qt::KeyboardModifiers held = event->modifiers();
        const int key = event->key();
        const bool press = event->type() == QEvent::KeyPress;
        if (key == Qt::Key_Control)
            held.setFlag(Qt::ControlModifier, press);
        if (key == Qt::Key_Meta || key == Qt::Key_Super_L || key == Qt::Key_Super_R)
            held.setFlag(Qt::MetaModifier, press);
        if (!(held & (Qt::ControlModifier | Qt::MetaModifier)) && m_captureController)
            m_captureController->setTaskShortcutContext(false);
    }
    if (event->type() == QEvent::KeyRelease)
        return false;
    if (!panel() || !panel()->isActiveWindow())
        return false;
    // Exactly the command's keys: another modifier or a keypad key leaves the key to others.
    QAction* command = m_commands->pageCommand(rawValue(m_navigation->page()), QKeySequence(event->keyCombination()));
    if (!command)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Claimed before a window command with the same keys can take it; the press follows.
        event->accept();
        return true;
    }
    command->trigger();
    return true;
}

} // namespace velmo
