#pragma once

#include "recording/RecordingCameraFeed.h"
#include "recording/RecordingCameraPresenting.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <optional>

namespace velmo {

class ScreenGeometry;

// The round camera image that floats above every window while the camera is on: the setup's
// preview, then the take's camera. It never takes the keyboard from the application the user
// works in, can be dragged anywhere, and tells the controller which screen corner it is in, so
// that the recorded video draws its own bubble there. Display capture leaves its window out.
//
// The window exists only while the bubble is shown; the place where it was last left is
// remembered and used again while it still fits a screen. Main thread.
class RecordingCameraBubble final : public RecordingCameraPresenting {
public:
    explicit RecordingCameraBubble(ScreenGeometry& screens);
    ~RecordingCameraBubble() override;

    void show(RecordingCameraFeed& feed) override;
    void close() override;

    // The bubble's X window while it is shown, for display capture to leave out.
    std::optional<quint64> windowID() const;
    bool isShown() const { return m_view != nullptr; }
    // The bubble's frame in desktop coordinates (y up) while shown.
    std::optional<QRectF> frame() const;

    // The corner text of `frame` within `area` ("top-left" … "bottom-right"); a frame
    // centred on a mid line counts as bottom or left. Desktop coordinates, y up.
    static QString corner(const QRectF& frame, const QRectF& area);
    // Where a bubble goes on first show in `area`: a square of at most 154 points, 24 points
    // in from the right and bottom edges.
    static QRectF firstFrame(const QRectF& area);

    class View;

private:
    // The main screen's visible frame, else the first screen's, else a 1440 × 900 area.
    QRectF screenArea() const;
    QRectF visibleFrameOf(const QRectF& frame) const;
    void moved(const QRectF& frame);

    ScreenGeometry& m_screens;
    std::unique_ptr<View> m_view;
    std::optional<QRectF> m_lastFrame;
};

// The window of the bubble: the feed's newest picture filling a circle.
class RecordingCameraBubble::View final : public QWidget {
    Q_OBJECT
public:
    View(RecordingCameraBubble& owner, const QRect& nativeFrame);

    void setFeed(RecordingCameraFeed* feed);
    RecordingCameraFeed* feed() const { return m_feed; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    RecordingCameraBubble& m_owner;
    QPointer<RecordingCameraFeed> m_feed;
    QMetaObject::Connection m_feedConnection;
    std::optional<QPointF> m_dragStart;
    QPoint m_windowStart;
};

} // namespace velmo
