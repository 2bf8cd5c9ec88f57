#pragma once

#include "CloudLibrarySection.h"

#include "recording/views/RecordingsPaneSlots.h"

namespace velmo {

// Registers publishing's views into the Recordings page's places; none exists yet, so the cloud
// library and a cloud recording's detail show nothing until they do.
void addPublishingViews(RecordingsPaneSlots& slots);

// The cloud library section's parts, as the page hands them to its views.
CloudLibrarySection::Parts cloudLibraryParts(const RecordingsPaneSlots::Context& context);

} // namespace velmo
