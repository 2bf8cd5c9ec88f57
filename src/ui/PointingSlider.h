#pragma once

#include <QSlider>

namespace velmo {

// A slider that a press anywhere on its groove moves to the point pressed, and that goes on as
// a drag of the handle from there: a playhead is put where the user points, as a desktop's
// media players do, instead of a page step towards the point. The keyboard, the wheel and a
// screen reader's value move it as any slider's do.
class PointingSlider : public QSlider {
    Q_OBJECT
public:
    explicit PointingSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

    // The value at a point of the widget: where the handle's centre would stand.
    int valueAt(QPoint point) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace velmo
