#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace velmo {

// Which rows of a list that builds only what is on screen are to be built: those that meet the
// view or a margin around it, and one more on each side, so that Tab and Shift+Tab always find
// the next row built. `tops` holds where each row starts and, last, where the list ends.
struct RowsInView {
    size_t first = 0;
    size_t last = 0; // inclusive; meaningless for an empty list
    bool empty = true;

    static RowsInView of(const std::vector<int>& tops, int viewTop, int viewHeight)
    {
        RowsInView rows;
        const size_t count = tops.empty() ? 0 : tops.size() - 1;
        if (count == 0)
            return rows;
        // Before the first layout a view's height means nothing: a screenful is built.
        const int height = std::max(viewHeight, 800);
        const int margin = std::max(height / 2, 200);
        rows.empty = false;
        rows.first = rowAt(tops, viewTop - margin);
        rows.first = rows.first > 0 ? rows.first - 1 : 0;
        rows.last = std::min(rowAt(tops, viewTop + height + margin) + 1, count - 1);
        return rows;
    }

    // The row at `y`, kept within the list.
    static size_t rowAt(const std::vector<int>& tops, int y)
    {
        const auto above = std::upper_bound(tops.begin(), tops.end(), y);
        const ptrdiff_t index = (above - tops.begin()) - 1;
        return size_t(std::clamp<ptrdiff_t>(index, 0, ptrdiff_t(tops.size()) - 2));
    }

    bool contains(size_t index) const { return !empty && index >= first && index <= last; }
};

} // namespace velmo
