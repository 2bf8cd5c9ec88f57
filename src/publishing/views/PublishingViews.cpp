#include "PublishingViews.h"

#include "CloudLibrarySection.h"
#include "CloudRecordingDetail.h"

#include "recording/views/RecordingsPaneSlots.h"

namespace velmo {

void addPublishingViews(RecordingsPaneSlots& slots)
{
    slots.add({.id = RecordingsPaneSlots::library,
               .make = [](const RecordingsPaneSlots::Context& context, QWidget* parent) -> QWidget* {
                   return new CloudLibrarySection(context.controller, {.askDelete = context.askDelete, .now = {}},
                                                  parent);
               }});
    slots.add({.id = RecordingsPaneSlots::cloudDetail,
               .make = [](const RecordingsPaneSlots::Context& context, QWidget* parent) -> QWidget* {
                   return new CloudRecordingDetail(context.controller, {.opener = context.opener, .now = {}}, parent);
               }});
}

} // namespace velmo
