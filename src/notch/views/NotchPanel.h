#pragma once

#include "notch/NotchController.h"
#include "notch/NotchWindow.h"

#include <QRectF>
#include <QWidget>

namespace velmo {

class NotchStripView;

// The strip's window: frameless and transparent, outside the window manager's care (it is
// never moved, decorated or focused, and stays on every desktop), above every other window
// whenever the controller brings it to the front, never taking the keyboard nor activating
// Velmo, and acting on the first click. The pointer entering, leaving or moving over the
// camera housing is reported to the controller.
class NotchPanel : public QWidget, public NotchWindow {
    Q_OBJECT

public:
    explicit NotchPanel(const NotchWindowContext& context, QWidget* parent = nullptr);
    ~NotchPanel() override;

    // Makes the real strip windows for a notch controller.
    static NotchController::WindowFactory factory();

    NotchStripView* stripView() const { return m_strip; }
    QRectF cameraTrackingFrame() const { return m_cameraTrackingFrame; }

    void setFrame(const QRect& frame) override;
    void orderFront() override;
    void orderOut() override;
    void setCameraTrackingFrame(const QRectF& frame) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyMask();
    void notePointer(std::optional<QPointF> position);

    NotchStripView* m_strip = nullptr;
    QRectF m_cameraTrackingFrame;
    bool m_pointerOverCamera = false;
};

} // namespace velmo
