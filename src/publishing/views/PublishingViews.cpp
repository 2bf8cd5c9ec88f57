#include "PublishingViews.h"

#include "recording/views/RecordingsPaneSlots.h"

namespace velmo {

void addPublishingViews(RecordingsPaneSlots& slots)
{
    (void)slots;
}

} // namespace velmo
