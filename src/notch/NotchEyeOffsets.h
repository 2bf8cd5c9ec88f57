#pragma once

#include <QSizeF>

namespace velmo {

// How far each pupil sits from the centre of its eye, in points: width to the right, height
// downwards.
struct NotchEyeOffsets {
    QSizeF left{0, 0};
    QSizeF right{0, 0};

    bool operator==(const NotchEyeOffsets&) const = default;
    bool isZero() const { return left.isNull() && right.isNull(); }
};

} // namespace velmo
