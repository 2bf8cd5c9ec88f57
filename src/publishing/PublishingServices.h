#pragma once

#include "recording/CloudRecording.h"
#include "recording/RecordingPublication.h"

#include <memory>

namespace velmo {

// What publishing gives the recordings: the cloud's recordings function, which lists the cloud
// library, and the publishing of a kept take. Neither exists yet: the cloud library then says
// the cloud is being set up, and a kept take stays on this computer as its recovery copy.
struct PublishingServices {
    std::shared_ptr<RecordingCloudServing> cloudService;
    std::shared_ptr<RecordingPublishing> publisher;

    static PublishingServices make();
};

} // namespace velmo
