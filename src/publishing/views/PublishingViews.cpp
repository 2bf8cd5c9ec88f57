/*
 * Registers two view factories with the Recordings page: the cloud library section and the detail
 * of one recording. The factories capture nothing and build their view wholly from the context and
 * parent they are called with.
 */
#include "PublishingViews.h"

#include "CloudLibrarySection.h"
#include "CloudRecordingDetail.h"

#include "recording/views/RecordingsPaneSlots.h"

namespace velmo {

// Designated initializers must follow the order in which CloudLibrarySection::Parts declares its
// members, or this does not compile.
CloudLibrarySection::Parts cloudLibraryParts(const RecordingsPaneSlots::Context& context)
{
    return {.cloud = context.cloudLibrary,
            .publication = context.publication,
            .setup = context.setup,
            .review = context.review,
            .take = context.take,
            .studio = context.studio,
            .closePreview = context.closePreview};
}

void addPublishingViews(RecordingsPaneSlots& slots)
{
    slots.add({.id = RecordingsPaneSlots::library,
               .make = [](const RecordingsPaneSlots::Context& context, QWidget* parent) -> QWidget* {
                   return new CloudLibrarySection(cloudLibraryParts(context), {.askDelete = context.askDelete, .now = {}},
                                                  parent);
               }});
    slots.add({.id = RecordingsPaneSlots::cloudDetail,
               .make = [](const RecordingsPaneSlots::Context& context, QWidget* parent) -> QWidget* {
                   // The detail also takes the player and the account, whose website address goes
                   // into the share link. The empty `now` makes its constructor fall back on the
                   // system clock.
                   return new CloudRecordingDetail({.cloud = context.cloudLibrary,
                                                    .publication = context.publication,
                                                    .player = context.player,
                                                    .account = context.account,
                                                    .closePreview = context.closePreview},
                                                   {.opener = context.opener, .now = {}}, parent);
               }});
}

} // namespace velmo
