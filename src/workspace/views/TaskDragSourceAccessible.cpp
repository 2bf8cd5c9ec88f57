#include "TaskDragSourceAccessible.h"

#include "TaskDragView.h"

#include <QPointer>

namespace velmo {

namespace {

QAccessibleInterface* makeInterface(const QString& className, QObject* object)
{
    if (className == QLatin1String(TaskDragSourceView::staticMetaObject.className()))
        return new TaskDragSourceAccessible(static_cast<TaskDragSourceView*>(object));
    return nullptr;
}

} // namespace

TaskDragSourceAccessible::TaskDragSourceAccessible(TaskDragSourceView* handle)
    : QAccessibleWidget(handle, QAccessible::Button)
{}

void TaskDragSourceAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(makeInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

TaskDragSourceView* TaskDragSourceAccessible::handle() const
{
    return static_cast<TaskDragSourceView*>(widget());
}

QAccessible::State TaskDragSourceAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    if (!handle()->number())
        state.invisible = true;
    return state;
}

QStringList TaskDragSourceAccessible::actionNames() const
{
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
}

void TaskDragSourceAccessible::doAction(const QString& actionName)
{
    if (actionName != pressAction()) {
        QAccessibleWidget::doAction(actionName);
        return;
    }
    // The press starts the task, which puts the panel away; the bridge that asked is still
    // inside its call, so the press runs on the next turn of the event loop.
    const QPointer<TaskDragSourceView> target(handle());
    QMetaObject::invokeMethod(
        target,
        [target] {
            if (target)
                target->accessibilityPerformPress();
        },
        Qt::QueuedConnection);
}

} // namespace velmo
