#pragma once

class QUuid;

namespace velmo {

// Copying a clip back, for views outside the clipboard's own that list clips (the unified
// search). The clipboard subsystem offers it through the `ViewContext`.
class ClipCopying {
public:
    virtual ~ClipCopying() = default;

    // Puts the clip with `id` back on the clipboard as the Clipboard page does: the panel
    // closes and the application the user came from gets the keyboard back; a clip that is
    // gone or cannot be written says so and the panel stays.
    virtual void copyClipBack(const QUuid& id) = 0;
};

} // namespace velmo
