#pragma once

#include <QAccessibleWidget>

namespace velmo {

class TaskDragSourceView;

// What screen readers and other assistive tools see of a task's drag handle: the numbered
// handle is a button named "Start task: …" whose press starts the task, like a click; the
// unnumbered one beside the title only repeats it and stays out of their way (invisible).
class TaskDragSourceAccessible : public QAccessibleWidget {
public:
    explicit TaskDragSourceAccessible(TaskDragSourceView* handle);

    // Makes Qt use this interface for every handle; called before the first handle exists.
    static void install();

    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    TaskDragSourceView* handle() const;
};

} // namespace velmo
