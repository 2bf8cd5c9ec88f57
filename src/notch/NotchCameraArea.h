#pragma once

#include "platform/ScreenGeometry.h"

#include <QRectF>

#include <optional>
#include <vector>

namespace velmo {

// Where the camera housing is and how much room lies beside it, in desktop coordinates (y up).
struct NotchCameraArea {
    // The housing a screen without a notch is given, hanging from the top of its visible
    // frame at its centre.
    static constexpr double fallbackWidth = 96;
    static constexpr double fallbackHeight = 28;

    QRectF rect;
    double availableLeft = 0;
    double availableRight = 0;

    bool operator==(const NotchCameraArea&) const = default;

    // The screen the strip lives on: the first with a notch, else the main screen, else the
    // first screen; none without screens.
    static std::optional<ScreenDescription> stripScreen(const std::vector<ScreenDescription>& screens,
                                                        const std::optional<ScreenDescription>& main);
    // The housing between the notch's two top areas, as high as the lowest of them and the
    // notch band; without a notch (or without its top areas) the fallback rectangle.
    static NotchCameraArea of(const ScreenDescription& screen);
};

} // namespace velmo
