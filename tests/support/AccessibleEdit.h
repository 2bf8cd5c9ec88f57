#pragma once

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>
#include <QWidget>

namespace velmo::test {

// Replaces a field's whole text the way a screen reader or a test robot does, through the
// accessibility interface: no key is typed, so only the field's change of text tells.
inline bool replaceTextAccessibly(QWidget* field, const QString& text)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
    if (!accessible || !accessible->editableTextInterface() || !accessible->textInterface())
        return false;
    accessible->editableTextInterface()->replaceText(0, accessible->textInterface()->characterCount(), text);
    return true;
}

} // namespace velmo::test
