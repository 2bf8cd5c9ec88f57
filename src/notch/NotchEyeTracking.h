#pragma once

#include "NotchEyeOffsets.h"

#include <QObject>
#include <QPointF>
#include <QRectF>

namespace velmo {

// The pupils' offsets, kept apart from the rest of the strip's state so that a moving pointer
// redraws only the eyes.
class NotchEyeTracking : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The furthest a pupil moves sideways and up or down, in points.
    static constexpr double maximumSideways = 1.8;
    static constexpr double maximumVertical = 3;

    NotchEyeOffsets offsets() const { return m_offsets; }
    // Publishes only a real change.
    void setOffsets(const NotchEyeOffsets& offsets);

    // Looks toward `cursor` on `screen`, both in desktop coordinates (y up): the pupils move
    // by the pointer's distance from the screen's centre as a fraction of half the screen,
    // capped at the edge, quantised to 1/50 point.
    void follow(QPointF cursor, const QRectF& screen);
    // The offset follow() computes; zero for a screen without area or non-finite input.
    static QSizeF offset(QPointF cursor, const QRectF& screen);

Q_SIGNALS:
    void offsetsChanged();

private:
    NotchEyeOffsets m_offsets;
};

} // namespace velmo
