/*
 * Turns measured text into slot widths, rounding up before clamping.
 */
#include "NotchSlotWidths.h"

#include "store/FocusTask.h"

#include <algorithm>
#include <cmath>

namespace velmo {

double NotchSlotWidths::task(const std::optional<FocusTask>& task, bool showElapsed, const NotchTaskTextLayout& layout)
{
    if (!task)
        return 0;
    // A 60.2 wide title alone gives 86.2, so 87; a 250 wide one with a clock gives 358, cut to
    // 300.
    const double title = layout.width(NotchTaskTextLayout::normalized(task->title));
    const double extra = (task->estimateMinutes || showElapsed) ? 108 : 26;
    return std::clamp(std::ceil(title + extra), 80.0, 300.0);
}

// Both texts are measured as passed, without the normalising that task() does.
double NotchSlotWidths::reminder(const QString& title, const QString& timeLabel, const NotchTaskTextLayout& layout)
{
    return std::clamp(std::ceil(layout.width(title) + layout.width(timeLabel) + 46), 120.0, 300.0);
}

} // namespace velmo
