#pragma once

#include "notch/NotchWindow.h"

#include <QList>
#include <QRect>
#include <QRectF>

namespace velmo::test {

// The strip's window as the controller drives it, recorded instead of drawn.
class FakeNotchWindow final : public NotchWindow {
public:
    QRect frame;
    bool visible = false;
    int frontCount = 0;
    QList<QRectF> trackingFrames;

    void setFrame(const QRect& f) override { frame = f; }
    void orderFront() override
    {
        visible = true;
        ++frontCount;
    }
    void orderOut() override { visible = false; }
    void setCameraTrackingFrame(const QRectF& f) override { trackingFrames.append(f); }

    // The pointer crossing or moving over the housing.
    void pointerActivity()
    {
        if (onPointerActivity)
            onPointerActivity();
    }
};

} // namespace velmo::test
