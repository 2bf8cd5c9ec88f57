#pragma once

#include "platform/ScreenGeometry.h"

namespace velmo {

// The desktop's screens from QScreen, the pointer from QCursor. Linux screens have no notch;
// VELMO_NOTCH=WIDTHxHEIGHT gives the primary screen a virtual one at its top centre.
class QtScreenGeometry final : public ScreenGeometry {
public:
    std::vector<ScreenDescription> screens() const override;
    std::optional<ScreenDescription> mainScreen() const override;
    QPointF pointerLocation() const override;
    double nativeFlipLine() const override;
};

} // namespace velmo
