#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <iterator>
#include <vector>

namespace velmo::test {

// What a screen reader says of an object besides its name: its role, its class and, for
// finding it in the code, its object name.
inline QString describeAccessible(QAccessibleInterface* node)
{
    QString text = QStringLiteral("role %1").arg(int(node->role()));
    if (QObject* object = node->object()) {
        text += QStringLiteral(" ") + QString::fromLatin1(object->metaObject()->className());
        if (!object->objectName().isEmpty())
            text += QStringLiteral(" '") + object->objectName() + QLatin1Char('\'');
        if (const QWidget* widget = qobject_cast<const QWidget*>(object); widget && widget->parentWidget())
            text += QStringLiteral(" in ") + QString::fromLatin1(widget->parentWidget()->metaObject()->className());
    }
    return text;
}

// Objects of the accessibility tree under `root`, on screen, that a screen reader can reach
// (they take the keyboard focus) or that stand for a control or its state, yet have no name:
// the reader could only call them by their role ("scroll pane", "progress bar").
inline QStringList unnamedAccessibles(QWidget* root)
{
    static const QAccessible::Role controls[] = {
        QAccessible::PushButton,   QAccessible::CheckBox,       QAccessible::RadioButton, QAccessible::ComboBox,
        QAccessible::EditableText, QAccessible::SpinBox,        QAccessible::Slider,      QAccessible::ProgressBar,
        QAccessible::ButtonMenu,   QAccessible::ButtonDropDown, QAccessible::Link,        QAccessible::MenuItem,
    };
    QStringList found;
    std::vector<QAccessibleInterface*> stack{QAccessible::queryAccessibleInterface(root)};
    while (!stack.empty()) {
        QAccessibleInterface* node = stack.back();
        stack.pop_back();
        if (!node || !node->isValid() || node->state().invisible)
            continue;
        const bool control = std::find(std::begin(controls), std::end(controls), node->role()) != std::end(controls);
        if ((node->state().focusable || control) && node->text(QAccessible::Name).trimmed().isEmpty())
            found.append(describeAccessible(node));
        for (int i = 0; i < node->childCount(); ++i)
            stack.push_back(node->child(i));
    }
    return found;
}

// Texts under `root` from which Qt would read a keyboard mnemonic ("Save & notify" shown as
// "Save _notify", Alt+N bound to it, "Save  notify" to a screen reader): those of the buttons
// and of the menus' items.
inline QStringList mnemonicTexts(QWidget* root)
{
    QStringList found;
    const auto check = [&](const QString& text) {
        if (!QKeySequence::mnemonic(text).isEmpty() || text.endsWith(QLatin1Char('&')))
            found.append(text);
    };
    for (const QAbstractButton* button : root->findChildren<QAbstractButton*>())
        check(button->text());
    for (const QMenu* menu : root->findChildren<QMenu*>()) {
        check(menu->title());
        for (const QAction* action : menu->actions())
            check(action->text());
    }
    return found;
}

} // namespace velmo::test
