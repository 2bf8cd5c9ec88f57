#pragma once

#include <algorithm>
#include <vector>

namespace velmo {

// Geometry inside a Studio project: normalised to the captured frame, origin at the
// bottom-left corner, y upward. Exact comparison, unlike Qt's fuzzy QPointF.
struct StudioPoint {
    double x = 0;
    double y = 0;
    bool operator==(const StudioPoint&) const = default;
};

struct StudioSize {
    double width = 0;
    double height = 0;
    bool operator==(const StudioSize&) const = default;
};

// Given by its lower-left corner and its size.
struct StudioRect {
    StudioPoint origin;
    StudioSize size;
    bool operator==(const StudioRect&) const = default;

    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    StudioPoint center() const { return {origin.x + size.width / 2, origin.y + size.height / 2}; }

    // The smallest rectangle holding every one of them; an empty list gives the zero rectangle.
    static StudioRect unionOf(const std::vector<StudioRect>& rects)
    {
        if (rects.empty())
            return {};
        double x0 = rects.front().minX(), y0 = rects.front().minY();
        double x1 = rects.front().maxX(), y1 = rects.front().maxY();
        for (const auto& r : rects) {
            x0 = std::min(x0, r.minX());
            y0 = std::min(y0, r.minY());
            x1 = std::max(x1, r.maxX());
            y1 = std::max(y1, r.maxY());
        }
        return {{x0, y0}, {x1 - x0, y1 - y0}};
    }
};

} // namespace velmo
