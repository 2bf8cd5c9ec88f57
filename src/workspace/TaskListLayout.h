#pragma once

#include "store/FocusTask.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace velmo {

// The task list's geometry and its text rules, apart from the widgets that show them.
struct TaskListLayout {
    // A task shown by the list with its index in the whole list, so a filtered list keeps the
    // tasks' own numbers.
    struct Entry {
        int offset;
        const FocusTask* task;
    };

    static constexpr double baseContentHeight = 108;

    // The tasks whose title contains the trimmed query, ignoring case; all of them when the
    // query is blank.
    static std::vector<Entry> visibleTasks(const std::vector<FocusTask>& tasks, const QString& search);
    // The draft's lines: split at every line terminator, trimmed, blank ones dropped.
    static QStringList draftLines(const QString& draft);

    // W: the width given to the pane.
    static double listWidth(double width);
    // H: the height given to the pane.
    static double topPadding(double height);
    static double availableHeight(double height, bool docked);
    static double contentHeight(double rowHeights);
    static double listHeight(double height, bool docked, double rowHeights);
};

} // namespace velmo
