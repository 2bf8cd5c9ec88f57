/*
 * Works out which tasks and draft lines count, and how large the task list may be, from plain
 * values and without widgets. The list is as high as its content until the pane's available height
 * caps it.
 */
#include "TaskListLayout.h"

#include "common/UnicodeWhiteSpace.h"

#include <algorithm>

namespace velmo {

std::vector<TaskListLayout::Entry> TaskListLayout::visibleTasks(const std::vector<FocusTask>& tasks,
                                                                const QString& search)
{
    const QString query = search.trimmed();
    std::vector<Entry> result;
    for (size_t i = 0; i < tasks.size(); ++i) {
        // Entries point into `tasks` and hold only while that vector stays unchanged.
        if (query.isEmpty() || tasks[i].title.contains(query, Qt::CaseInsensitive))
            result.push_back({int(i), &tasks[i]});
    }
    return result;
}

QStringList TaskListLayout::draftLines(const QString& draft)
{
    QStringList lines;
    QString piece;
    const auto finish = [&] {
        const QString line = piece.trimmed();
        if (!line.isEmpty())
            lines.append(line);
        piece.clear();
    };
    for (const QChar c : draft) {
        if (isUnicodeLineBreak(c.unicode()))
            finish();
        else
            piece.append(c);
    }
    // The last line has no terminator to finish it.
    finish();
    return lines;
}

double TaskListLayout::listWidth(double width)
{
    return std::clamp(width - 56, 1.0, 760.0);
}

double TaskListLayout::topPadding(double height)
{
    return std::clamp((height - 340) * 0.085, 4.0, 60.0);
}

double TaskListLayout::availableHeight(double height, bool docked)
{
    // At height 740, docked, this is 740 - 34 - 12 - 62 = 632.
    const double available = height - topPadding(height) - 12 - (docked ? 62 : 0);
    return std::max(available, 60.0);
}

double TaskListLayout::contentHeight(double rowHeights)
{
    // The base of 108 is the pane's search row (50), add row (44) and filler (14); they must
    // change together.
    return baseContentHeight + rowHeights;
}

double TaskListLayout::listHeight(double height, bool docked, double rowHeights)
{
    return std::min(contentHeight(rowHeights), availableHeight(height, docked));
}

} // namespace velmo
