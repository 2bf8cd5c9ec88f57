/*
 * Fills the Recordings page's Studio slot with a factory that builds the editor from the
 * controller in the context handed to `make`.
 */
#include "StudioViews.h"

#include "RecordingStudioEditor.h"

#include "recording/views/RecordingsPaneSlots.h"

namespace velmo {

void addStudioViews(RecordingsPaneSlots& slots)
{
    slots.add({.id = RecordingsPaneSlots::studio,
               .make = [](const RecordingsPaneSlots::Context& context, QWidget* parent) -> QWidget* {
                   return RecordingStudioEditor::make(context.controller, parent);
               }});
}

} // namespace velmo
