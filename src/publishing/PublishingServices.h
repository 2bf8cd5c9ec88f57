#pragma once

#include "recording/CloudRecording.h"
#include "recording/RecordingPublication.h"

#include <memory>

namespace velmo {

// What publishing gives the recordings: the cloud's recordings function, which lists the cloud
// library, and the publishing of a kept take. The cloud's side does not exist yet: the cloud
// library then says the cloud is being set up, and a kept take is made share-ready on this
// computer at once (its MP4 prepared in place of the capture movie).
struct PublishingServices {
    std::shared_ptr<RecordingCloudServing> cloudService;
    std::shared_ptr<RecordingPublishing> publisher;

    static PublishingServices make();
};

} // namespace velmo
