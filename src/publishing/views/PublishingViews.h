#pragma once

namespace velmo {

class RecordingsPaneSlots;

// Registers publishing's views into the Recordings page's places; none exists yet, so the cloud
// library and a cloud recording's detail show nothing until they do.
void addPublishingViews(RecordingsPaneSlots& slots);

} // namespace velmo
