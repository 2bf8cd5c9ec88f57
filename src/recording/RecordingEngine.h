#pragma once

#include <QCoroTask>
#include <QImage>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>

namespace velmo {

// The capture engine of one take, as the controller drives it: started once after the
// countdown, stopped once (every caller shares that one stop), and reached meanwhile for the
// writer's clock, the camera bubble's corner and focus requests. Main thread.
class RecordingEngine {
public:
    virtual ~RecordingEngine() = default;

    // Brings the camera and microphone up, then the screen, then the take's clock; throws a
    // RecordingError after stopping whatever had started.
    virtual QCoro::Task<> start() { co_return; }
    // Stops every source and finishes the movie; yields the recorded seconds.
    virtual QCoro::Task<double> stop() = 0;
    // Leaves paused time out of the take's clock.
    virtual void setPaused(bool paused) = 0;
    // The take time now, paused time left out.
    virtual QCoro::Task<double> elapsed() { co_return 0.0; }
    // The camera bubble's corner, such as "bottom-right".
    virtual void setCameraCorner(const QString& corner) { (void)corner; }
    // Zooms to a normalised point, or back to the whole frame when there is none.
    virtual void focus(std::optional<QPointF> point, double zoom, bool automatic)
    {
        (void)point, (void)zoom, (void)automatic;
    }
    // Called on the camera's thread with every picture the take's camera delivers, for the
    // live camera bubble; set before start().
    virtual void setOnCameraPicture(std::function<void(const QImage&)> onPicture) { (void)onPicture; }
    // Called from any thread with the failure's sentence when a source or the writer fails
    // while the take runs; never once a stop has begun.
    virtual void setOnFailure(std::function<void(const QString&)> onFailure) { (void)onFailure; }
};

} // namespace velmo
