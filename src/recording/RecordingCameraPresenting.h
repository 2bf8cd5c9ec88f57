#pragma once

#include <QString>

#include <functional>

namespace velmo {

class RecordingCameraFeed;

// The floating camera bubble as the recording controller uses it.
class RecordingCameraPresenting {
public:
    virtual ~RecordingCameraPresenting() = default;

    // Shows the bubble on `feed`, making it when needed; a shown bubble only changes feed.
    virtual void show(RecordingCameraFeed& feed) = 0;
    // Hides the bubble and remembers where it was; nothing without a shown bubble.
    virtual void close() = 0;

    // Told the corner ("top-left", "top-right", "bottom-left", "bottom-right") after every
    // first show and every move.
    std::function<void(const QString& corner)> onMove;
};

} // namespace velmo
