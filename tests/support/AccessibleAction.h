#pragma once

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QTest>
#include <QWidget>

#include <functional>
#include <utility>

namespace velmo::test {

// Runs a control's action as a screen reader does, through its accessibility interface
// ("Press" or "Toggle", QAccessibleActionInterface's names): no pointer and no key is used.
// False when the control offers no such action.
inline bool doAccessibleAction(QWidget* control, const QString& action)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    QAccessibleActionInterface* actions = accessible ? accessible->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(action))
        return false;
    actions->doAction(action);
    return true;
}

// The ways a user changes a switch or a check box at once: each must do what a click does. (A
// screen reader's Press is a click that lands a moment later, so it needs no case of its own.)
inline const std::pair<const char*, std::function<bool(QWidget*)>> switchGestures[] = {
    {"a click", [](QWidget* control) { return QTest::mouseClick(control, Qt::LeftButton), true; }},
    {"the Space key", [](QWidget* control) { return QTest::keyClick(control, Qt::Key_Space), true; }},
    {"a screen reader's Toggle",
     [](QWidget* control) { return doAccessibleAction(control, QAccessibleActionInterface::toggleAction()); }},
};

} // namespace velmo::test
