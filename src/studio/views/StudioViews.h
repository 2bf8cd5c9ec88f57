#pragma once

namespace velmo {

class RecordingsPaneSlots;

// Registers the Studio editor into the Recordings page's Studio place, which shows it while a
// take is edited.
void addStudioViews(RecordingsPaneSlots& slots);

} // namespace velmo
