#pragma once

#include "platform/ScreenGeometry.h"

#include <QPoint>
#include <QPointer>

#include <optional>

namespace velmo {

class PointerMonitor;

// The desktop's screens from QScreen, the pointer from QCursor. Linux screens have no notch;
// VELMO_NOTCH=WIDTHxHEIGHT gives the primary screen a virtual one at its top centre.
class QtScreenGeometry final : public ScreenGeometry {
public:
    std::vector<ScreenDescription> screens() const override;
    std::optional<ScreenDescription> mainScreen() const override;
    // Asking the window system for the pointer is a round trip; while `motion` watches the
    // pointer and has seen it stay, the last answer is given again instead.
    QPointF pointerLocation() const override;
    double nativeFlipLine() const override;

    // Where pointerLocation() learns that the pointer moved; none asks every time.
    void setMotionSource(PointerMonitor* motion);

    // The desktop's geometry, the one ScreenGeometry::system() gives.
    static QtScreenGeometry& shared();

private:
    QPointer<PointerMonitor> m_motion;
    mutable std::optional<QPoint> m_lastPointer;
    mutable quint64 m_lastSerial = 0;
};

} // namespace velmo
