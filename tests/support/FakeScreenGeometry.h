#pragma once

#include "platform/ScreenGeometry.h"

namespace velmo::test {

// Screens and a pointer set by the test, in desktop coordinates (y up, origin at the bottom
// left of the first screen).
class FakeScreenGeometry final : public ScreenGeometry {
public:
    std::vector<ScreenDescription> screenList;
    int mainIndex = 0;
    QPointF pointer;

    std::vector<ScreenDescription> screens() const override { return screenList; }
    std::optional<ScreenDescription> mainScreen() const override
    {
        if (mainIndex < 0 || mainIndex >= int(screenList.size()))
            return std::nullopt;
        return screenList[size_t(mainIndex)];
    }
    QPointF pointerLocation() const override { return pointer; }
    double nativeFlipLine() const override
    {
        return screenList.empty() ? 0 : screenList.front().frame.y() + screenList.front().frame.height();
    }

    // A 1512 x 982 laptop screen whose 38-point menu bar holds a 186-point camera housing.
    static ScreenDescription notchScreen()
    {
        ScreenDescription s;
        s.frame = QRectF(0, 0, 1512, 982);
        s.visibleFrame = QRectF(0, 0, 1512, 944);
        s.safeAreaTopInset = 38;
        s.auxiliaryTopLeftArea = QRectF(0, 944, 663, 38);
        s.auxiliaryTopRightArea = QRectF(849, 944, 663, 38);
        return s;
    }

    // A 1920 x 1080 screen without a notch, with a 25-point menu bar, placed at `x`.
    static ScreenDescription plainScreen(double x = 0)
    {
        ScreenDescription s;
        s.frame = QRectF(x, 0, 1920, 1080);
        s.visibleFrame = QRectF(x, 0, 1920, 1055);
        return s;
    }
};

} // namespace velmo::test
