#include "RecordingCaptureConfiguration.h"

#include "RecordingCaptureText.h"
#include "RecordingError.h"

#include <algorithm>

namespace velmo {

RecordingCaptureConfiguration RecordingCaptureConfiguration::build(bool cameraTake, const RecordingSource* listed,
                                                                   const QString& selectedSource,
                                                                   const RecordingCaptureOptions& options,
                                                                   const std::vector<CaptureDisplay>& displays)
{
    RecordingCaptureConfiguration made{.sourceID = selectedSource,
                                       .systemAudio = options.systemAudio,
                                       .microphone = options.microphone,
                                       .camera = options.camera,
                                       .cameraID = options.cameraID,
                                       .microphoneID = options.microphoneID,
                                       .studio = options.studio,
                                       .autoZoom = options.autoZoom,
                                       .smoothCursor = options.smoothCursor,
                                       .cursorScale = options.cursorScale};
    if (cameraTake) {
        made.width = 1280;
        made.height = 720;
        return made;
    }
    if (!listed || (!listed->display && !listed->window))
        throw RecordingError(RecordingCaptureText::selectSource);
    // X11 lists frames in device pixels already, so a source records at its own size; the
    // engine brings a large one within what it writes. A frame with no area (a window being
    // unmapped) still gives the smallest picture rather than none.
    const QRect frame = listed->display ? listed->display->frame : listed->window->frame;
    made.width = std::max(frame.width(), 2);
    made.height = std::max(frame.height(), 2);
    if (listed->display) {
        made.filter =
            RecordingCaptureTarget{.kind = RecordingCaptureTarget::Kind::display, .displayID = listed->display->id};
        // A display that was listed but has since gone keeps its picture size but maps no
        // pointer positions.
        const auto attached = std::find_if(displays.begin(), displays.end(),
                                           [&](const CaptureDisplay& d) { return d.id == listed->display->id; });
        if (attached != displays.end())
            made.sourceFrame = desktopFrame(attached->frame, displays);
    } else {
        made.filter =
            RecordingCaptureTarget{.kind = RecordingCaptureTarget::Kind::window, .windowID = listed->window->id};
    }
    return made;
}

QRectF RecordingCaptureConfiguration::desktopFrame(const QRect& frame, const std::vector<CaptureDisplay>& displays)
{
    int rootHeight = 0;
    for (const CaptureDisplay& display : displays)
        rootHeight = std::max(rootHeight, display.frame.y() + display.frame.height());
    return QRectF(frame.x(), rootHeight - (frame.y() + frame.height()), frame.width(), frame.height());
}

} // namespace velmo
