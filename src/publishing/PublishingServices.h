#pragma once

#include "recording/CloudRecording.h"
#include "recording/RecordingPublication.h"

#include <memory>

namespace velmo {

// What publishing gives the recordings: the cloud's recordings function and the publisher of a
// kept take, which prepares its MP4 and uploads it. Without a cloud configuration there is no
// service: the cloud library then says the cloud is being set up, and a kept take stays a
// local recovery copy with that sentence.
struct PublishingServices {
    std::shared_ptr<RecordingCloudServing> cloudService;
    std::shared_ptr<RecordingPublishing> publisher;

    // From the installed app information's cloud configuration and the desktop's clipboard.
    static PublishingServices make();
};

} // namespace velmo
