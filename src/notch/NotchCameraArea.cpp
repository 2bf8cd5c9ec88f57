/*
 * Picks one screen for the strip and derives from it the camera rectangle and the free width on
 * both sides. Nothing is kept between calls, so a changed screen needs a new call.
 */
#include "NotchCameraArea.h"

#include <algorithm>

namespace velmo {

std::optional<ScreenDescription> NotchCameraArea::stripScreen(const std::vector<ScreenDescription>& screens,
                                                              const std::optional<ScreenDescription>& main)
{
    for (const ScreenDescription& screen : screens) {
        if (screen.safeAreaTopInset > 0)
            return screen;
    }
    if (main)
        return main;
    if (!screens.empty())
        return screens.front();
    return std::nullopt;
}

NotchCameraArea NotchCameraArea::of(const ScreenDescription& screen)
{
    NotchCameraArea area;
    const QRectF frame = screen.frame;
    if (screen.safeAreaTopInset > 0 && screen.auxiliaryTopLeftArea && screen.auxiliaryTopRightArea) {
        const QRectF left = *screen.auxiliaryTopLeftArea;
        const QRectF right = *screen.auxiliaryTopRightArea;
        const double height = std::min({left.height(), screen.safeAreaTopInset, right.height()});
        // The two top areas flank the housing: with the left one from 0 to 600 and the right one
        // from 800 to 1400, it starts at 600 and is 200 wide.
        const double x = left.x() + left.width();
        // Hangs from the top edge of the screen.
        area.rect = QRectF(x, frame.y() + frame.height() - height, right.x() - x, height);
        area.availableLeft = left.width();
        area.availableRight = right.width();
        return area;
    }
    const QRectF visible = screen.visibleFrame;
    area.rect = QRectF(frame.center().x() - fallbackWidth / 2, visible.y() + visible.height() - fallbackHeight,
                       fallbackWidth, fallbackHeight);
    // The room reaches to the edges of the full frame, not the visible one: on a frame from 0 to
    // 1000 the fallback covers 452 to 548, which leaves 452 on both sides.
    area.availableLeft = area.rect.x() - frame.x();
    area.availableRight = frame.x() + frame.width() - (area.rect.x() + area.rect.width());
    return area;
}

} // namespace velmo
